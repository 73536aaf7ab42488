/*
 * Checks that FileTypeRows turns a file type into five registry rows in a fixed order, with icon
 * and command values built from the executable path. It also checks that RegisterFileType passes
 * each row to a backend in that order and sends the change notice only when asked and only after
 * every row succeeded. RecordingBackend stores each row as key=value, counts notices, and can
 * throw on a chosen row so the tests can see where registration stops.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileTypeRegistration.h"

using tqx::TRegistryRow;
using Kind = TRegistryRow::Kind;

namespace {

// Records what reaches it; fails on the row with index `failAt`.
class RecordingBackend : public tqx::TFileTypeBackend {
public:
    // failAt defaults to -1, which no size can equal, so a default backend never throws.
    explicit RecordingBackend(int failAt = -1) : failAt_(failAt) {}
    void SetDefaultValue(const TRegistryRow& row, const tqx::TFileType&) override
    {
        // The check runs before the push, so failAt = 2 lets rows 0 and 1 through and throws on
        // the third; written.size() then equals failAt.
        if (static_cast<int>(written.size()) == failAt_)
            throw tqx::RegistryError(tqx::FailedToSetDataMessage(""));
        written.push_back(row.Key + "=" + row.Value);
    }
    void NotifyAssociationsChanged() override { ++notified; }

    std::vector<std::string> written;
    int notified = 0;

private:
    int failAt_;
};

} // namespace

TEST(FileTypeRows, TheFiveKeysInOrder)
{
    // Each case gives an executable and the values expected for icon index 1: the icon is the path
    // plus ",1", and the command is the path in quotes plus a quoted %1. Spaces, $, backquotes and
    // quotes in the path are expected to pass through unchanged.
    const struct {
        std::string exe;
        std::vector<std::string> icon;    // DefaultIcon value
        std::string command;              // Shell\Open\Command value
    } cases[] = {
        {"C:\\Tools\\viewer.exe", {"C:\\Tools\\viewer.exe,1"}, "\"C:\\Tools\\viewer.exe\" \"%1\""},
        {"C:\\Program Files\\TQX Viewer\\TQXViewer.exe", {"C:\\Program Files\\TQX Viewer\\TQXViewer.exe,1"},
         "\"C:\\Program Files\\TQX Viewer\\TQXViewer.exe\" \"%1\""},
        {"/opt/tqx $HOME `id` \"q\"/tqxviewer", {"/opt/tqx $HOME `id` \"q\"/tqxviewer,1"},
         "\"/opt/tqx $HOME `id` \"q\"/tqxviewer\" \"%1\""},
    };
    for (const auto& c : cases) {
        // The fields are extension, type name, description, executable and icon index, matching
        // the keys and values of the expected rows.
        const auto rows = tqx::FileTypeRows({".tqx", "TQXfile", "Tarquel Bitmap", c.exe, 1});
        ASSERT_EQ(rows.size(), 5u);
        const struct {
            Kind what;
            const char* key;
            std::string value;
        } expected[] = {
            {Kind::Extension, ".tqx", "TQXfile"},
            {Kind::TypeName, "TQXfile", "Tarquel Bitmap"},
            {Kind::DefaultIcon, "TQXfile\\DefaultIcon", c.icon[0]},
            {Kind::OpenVerb, "TQXfile\\Shell\\Open", "&Open"},
            {Kind::OpenCommand, "TQXfile\\Shell\\Open\\Command", c.command},
        };
        // The ASSERT_EQ above has made sure there are five rows, so expected[i] stays in range.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].What, expected[i].what) << "row " << i;
            EXPECT_EQ(rows[i].Key, expected[i].key) << "row " << i;
            EXPECT_EQ(rows[i].Value, expected[i].value) << "row " << i << " for " << c.exe;
        }
    }
}

TEST(FileTypeRows, IconIndexInDecimal)
{
    // Row 2 is DefaultIcon; the index follows a comma in plain decimal with no padding, so 0 gives
    // ",0" and 12 gives ",12".
    EXPECT_EQ(tqx::FileTypeRows({".x", "Xfile", "X", "a.exe", 0})[2].Value, "a.exe,0");
    EXPECT_EQ(tqx::FileTypeRows({".x", "Xfile", "X", "a.exe", 12})[2].Value, "a.exe,12");
}

TEST(RegisterFileType, WritesEveryRowThenNotifiesOnlyWhenAsked)
{
    RecordingBackend backend;
    // The true argument asks for the change notice after the rows are written.
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", "C:\\v.exe", 1, true, backend);
    EXPECT_EQ(backend.written, (std::vector<std::string>{
                                   ".tqx=TQXfile", "TQXfile=Tarquel Bitmap", "TQXfile\\DefaultIcon=C:\\v.exe,1",
                                   "TQXfile\\Shell\\Open=&Open", "TQXfile\\Shell\\Open\\Command=\"C:\\v.exe\" \"%1\""}));
    EXPECT_EQ(backend.notified, 1);

    RecordingBackend quiet;
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", "C:\\v.exe", 1, false, quiet);
    EXPECT_EQ(quiet.written.size(), 5u);
    EXPECT_EQ(quiet.notified, 0);
}

TEST(RegisterFileType, FailureStopsAtTheRowAndSkipsTheNotice)
{
    // Fails at each of the five rows in turn. For every position, the error must reach the caller,
    // the earlier rows must stay written and no notice may be sent.
    for (int failAt = 0; failAt < 5; ++failAt) {
        RecordingBackend backend(failAt);
        try {
            tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", "C:\\v.exe", 1, true, backend);
            // Reached only if RegisterFileType returned without throwing.
            ADD_FAILURE() << "no error for a failure at row " << failAt;
        } catch (const tqx::RegistryError& e) {
            EXPECT_STREQ(e.what(), "Failed to set data for ''");
        }
        EXPECT_EQ(backend.written.size(), static_cast<std::size_t>(failAt));
        EXPECT_EQ(backend.notified, 0);
    }
}
