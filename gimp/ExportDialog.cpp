#include "ExportDialog.h"

#include <libgimp/gimpui.h>

#include <string>

#include "FileTqx.h"

namespace tqxgimp {

namespace {

// Layouts offered in the list; any other R-G-B-A text may be typed.
constexpr const char* kUsualLayouts[] = {"5-6-5-0", "5-5-5-1", "4-4-4-4"};

} // namespace

bool RunExportDialog(ExportOptions& options)
{
    GtkWidget* dialog = gimp_export_dialog_new("TQX", kPlugInBinary, kSaveProc);

    GtkWidget* table = gtk_table_new(3, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gtk_container_set_border_width(GTK_CONTAINER(table), 12);
    gtk_box_pack_start(GTK_BOX(gimp_export_dialog_get_content_area(dialog)), table, TRUE, TRUE, 0);

    GtkWidget* layout = gtk_combo_box_text_new_with_entry();
    for (const char* usual : kUsualLayouts)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(layout), usual);
    GtkWidget* layoutEntry = gtk_bin_get_child(GTK_BIN(layout));
    gtk_entry_set_text(GTK_ENTRY(layoutEntry), options.Layout);
    gtk_widget_set_tooltip_text(layout, "Bits of red, green, blue and alpha, from 0 to 8 each and "
                                        "adding up to 16");
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "_Layout (R-G-B-A):", 0.0, 0.5, layout, 1, FALSE);

    GtkWidget* version = gimp_int_combo_box_new("1", 1, "0", 0, nullptr);
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(version), options.Version);
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, "_Version:", 0.0, 0.5, version, 1, FALSE);

    GtkWidget* dither = gtk_check_button_new_with_mnemonic("_Dither (spread the rounding error)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dither), options.Dither != 0);
    gtk_table_attach(GTK_TABLE(table), dither, 0, 2, 2, 3, GTK_FILL, GTK_FILL, 0, 0);

    gtk_widget_show_all(dialog);
    bool accepted = false;
    while (gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        ExportOptions chosen = options;
        gint versionValue = 1;
        gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(version), &versionValue);
        chosen.Version = versionValue;
        chosen.Dither = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dither)) ? 1 : 0;
        const std::string text = gtk_entry_get_text(GTK_ENTRY(layoutEntry));
        std::optional<std::string> problem;
        if (!SetLayout(chosen, text))
            problem = "The layout '" + text + "' is too long";
        else
            problem = CheckOptions(chosen);
        if (!problem) {
            options = chosen;
            accepted = true;
            break;
        }
        g_message("%s", problem->c_str());
    }
    gtk_widget_destroy(dialog);
    return accepted;
}

} // namespace tqxgimp
