#include "uAbout.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include "AboutTexts.h"
#include "Resources.h"

namespace {

constexpr int kLinkWidth = 200;
constexpr QSize kBannerSize(58, 107);

// A link look: blue, bold, underlined, with the hand cursor. The text is elided to its width when
// the dialog is first shown (ElideLink): measuring it needs the bold font loaded, which start-up
// does not need.
void MakeLink(QLabel* label, const QString& text)
{
    QFont f = label->font();
    f.setBold(true);
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(p);
    label->setCursor(Qt::PointingHandCursor);
    label->setText(text);
    label->setToolTip(text);
}

void ElideLink(QLabel* label)
{
    label->setText(QFontMetrics(label->font()).elidedText(label->toolTip(), Qt::ElideRight, kLinkWidth));
    label->adjustSize();
}

// "https://example.org/a" shown as "example.org/a".
QString ShownAddress(const QString& url)
{
    const QUrl u(url);
    if (u.host().isEmpty())
        return url;
    const QString path = u.path() == QLatin1String("/") ? QString() : u.path();
    return u.host() + path;
}

} // namespace

QString TfrmAbout::MailLink()
{
    return QStringLiteral("mailto:") + QStringLiteral(TQX_ABOUT_MAIL) + QStringLiteral("?Subject=TQX Viewer");
}

QString TfrmAbout::WebLink()
{
    return QStringLiteral(TQX_ABOUT_WEB);
}

QString TfrmAbout::StudioLink()
{
    return QStringLiteral(TQX_ABOUT_STUDIO_WEB);
}

TfrmAbout::TfrmAbout(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(296, 155);
    // The placements are made for a small dialog font.
    QFont small = font();
    small.setPointSizeF(qMin(small.pointSizeF(), 8.0));
    setFont(small);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->move(77, 8);

    Label2 = new QLabel(QStringLiteral(TQX_ABOUT_NOTICE), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(77, 22);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setGeometry(8, 8, 62, 111);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFrameShape(QFrame::StyledPanel);
    ScrollBox1->setFrameShadow(QFrame::Sunken);
    // The banner goes into its box, and its picture is drawn, when the dialog is first shown: the
    // box measures what it is given.
    Image1 = new QLabel(ScrollBox1);
    Image1->hide();
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(kBannerSize);
    Image1->setToolTip(QStringLiteral(TQX_ABOUT_STUDIO_HINT));
    Image1->setCursor(Qt::PointingHandCursor);
    ScrollBox1->setAlignment(Qt::AlignCenter);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(9, 121);
    MakeLink(Label3, QStringLiteral(TQX_ABOUT_MAIL));

    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(9, 137);
    MakeLink(Label4, ShownAddress(WebLink()));

    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(215, 124, 75, 25);
    Button1->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    Label3->installEventFilter(this);
    Label4->installEventFilter(this);
    Image1->installEventFilter(this);

    FormCreate(mainWindow);
}

void TfrmAbout::CreateMemo()
{
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(78, 40, 212, 78);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral(TQX_ABOUT_CREDITS));
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    // In the tab order where the form has it: after the banner, before the links and the button.
    setTabOrder(ScrollBox1, Memo1);
    setTabOrder(Memo1, Button1);
    Memo1->show();
}

void TfrmAbout::FormCreate(QWidget* mainWindow)
{
    Label1->setText(mainWindow ? mainWindow->windowTitle() : QString());
}

// The dialog is made at start-up but rarely shown: what needs its fonts measured or its artwork
// drawn waits until then.
void TfrmAbout::showEvent(QShowEvent* event)
{
    if (!laidOut_) {
        laidOut_ = true;
        Label1->adjustSize();
        Label2->adjustSize();
        Image1->setPixmap(ArtworkIcon(u"about/banner").pixmap(kBannerSize, devicePixelRatio()));
        ScrollBox1->setWidget(Image1);
        CreateMemo();
        ElideLink(Label3);
        ElideLink(Label4);
    }
    QDialog::showEvent(event);
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label3) {
            Label3Click();
            return true;
        }
        if (watched == Label4) {
            Label4Click();
            return true;
        }
        if (watched == Image1) {
            Image1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The links open in the desktop's default programs; nothing waits for them or reports on them.
void TfrmAbout::Label3Click()
{
    QDesktopServices::openUrl(QUrl(MailLink()));
}

void TfrmAbout::Label4Click()
{
    QDesktopServices::openUrl(QUrl(WebLink()));
}

void TfrmAbout::Image1Click()
{
    QDesktopServices::openUrl(QUrl(StudioLink()));
}

void TfrmAbout::Button1Click()
{
    accept();
}
