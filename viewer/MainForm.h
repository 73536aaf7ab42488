#pragma once

// The main window's form as a designer would hold it: the folder tree beside the picture pane, and
// below the pane the panel the rest of the window (MainChrome.h) goes into, made into `window` as
// its children when the form is made.

#include <QSplitter>
#include <QWidget>

#include "PaneSplitter.h"
#include "PictureScroller.h"
#include "PictureView.h"
#include "ShellControls.h"

class QMainWindow;

struct TMainForm {
    explicit TMainForm(QMainWindow& window);

    QSplitter* splMain; // folder tree | Panel1
    TPTShellTree* FolderTree1;
    QWidget* Panel1;
    TPaneSplitter* Splitter1; // sbxMain over Panel2
    TPictureScroller* sbxMain;
    TImage* imgMain; // sbxMain's
    QWidget* Panel2; // the tool bar and the file list, hidden until they are in
};
