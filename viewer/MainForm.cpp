// The main window's controls and their layout: what a form designer would hold. The wiring of
// their events is uMain.cpp's.
#include "uMain.h"

#include <QListView>
#include <QSplitter>
#include <QVBoxLayout>

#include "FileNames.h"
#include "PaneSplitter.h"
#include "StartupTrace.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailFeeder.h"
#include "ThumbnailMaker.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"

void TfrmMain::CreateControls()
{
    // Folder tree | splitter | Panel1 (picture pane over Panel2, which CreateChrome fills with the
    // toolbar and the file list).
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setHandleWidth(3);
    splMain->setChildrenCollapsible(false);

    FolderTree1 = new TPTShellTree(splMain);
    FolderTree1->setObjectName(QStringLiteral("FolderTree1"));
    FolderTree1->setMinimumWidth(80);
    StartupTrace::Step("  folder tree (style, folder model)");

    Panel1 = new QWidget(splMain);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);

    Splitter1 = new TPaneSplitter(Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    panel1Layout->addWidget(Splitter1);

    sbxMain = new TPictureScroller(Splitter1);
    sbxMain->setObjectName(QStringLiteral("sbxMain"));
    sbxMain->setMinimumHeight(40);
    imgMain = sbxMain->Image();

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(80);
    Panel2->hide(); // shown once it has its controls
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);

    Splitter1->addWidget(sbxMain);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({257, 159});

    splMain->addWidget(FolderTree1);
    splMain->addWidget(Panel1);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({177, 518});
    setCentralWidget(splMain);
    StartupTrace::Step("  picture pane, layout");
}

void TfrmMain::CreateChrome()
{
    auto* panel2Layout = static_cast<QVBoxLayout*>(Panel2->layout());
    ToolBar = new TViewerToolBar(Panel2);
    btnSave = ToolBar->btnSave;
    btnConfig = ToolBar->btnConfig;
    btnAbout = ToolBar->btnAbout;
    btnThumbnails = ToolBar->btnThumbnails;
    btnCompare = ToolBar->btnCompare;
    btnRed = ToolBar->btnRed;
    btnGreen = ToolBar->btnGreen;
    btnBlue = ToolBar->btnBlue;
    btnAlpha = ToolBar->btnAlpha;
    btnFit = ToolBar->btnFit;
    lblZoom = ToolBar->lblZoom;
    panel2Layout->addWidget(ToolBar);

    PTShellList1 = new TPTShellList(Panel2);
    PTShellList1->setObjectName(QStringLiteral("PTShellList1"));
    PTShellList1->SetFileFilter([](const QString& name) { return IsPictureName(name); });
    panel2Layout->addWidget(PTShellList1);
    thumbnails_ = new TThumbnailMaker(this);
    thumbnailDelegate_ = new TThumbnailDelegate(*PTShellList1, *thumbnails_, this);
    PTShellList1->ThumbnailGrid()->setItemDelegate(thumbnailDelegate_);
    PTShellList1->ThumbnailGrid()->setGridSize(thumbnailDelegate_->CellSize());
    new TThumbnailFeeder(*PTShellList1, *thumbnails_, thumbnails_); // the cells repainted, the rest of the folder queued

    stbMain = new TStatusPanels(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(stbMain);

    PTShellCombo1 = new TPTShellCombo(this);
    PTShellCombo1->setObjectName(QStringLiteral("PTShellCombo1"));
    PTShellCombo1->hide();
    PTShellCombo1->SetShellTree(FolderTree1);
    FolderTree1->SetShellList(PTShellList1);
}
