#include "MainForm.h"

#include <QMainWindow>
#include <QSplitter>
#include <QVBoxLayout>

#include "PaneSplitter.h"
#include "PictureScroller.h"
#include "Resources.h"
#include "ShellControls.h"
#include "StartupTrace.h"

TMainForm::TMainForm(QMainWindow& window)
{
    InitResources();
    // Folder tree | splitter | Panel1 (picture pane over Panel2, which the chrome fills with the
    // toolbar and the file list).
    splMain = new QSplitter(Qt::Horizontal, &window);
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
    window.setCentralWidget(splMain);
    StartupTrace::Step("  picture pane, layout");
}
