#!/usr/bin/env python3
"""A program of its own that drags a file as file managers do (text/uri-list over XDND), for the
drop check of real_input.py.

    drag_source.py FILE       a small window titled "tqx drag source"; pressing the mouse in it
                              starts dragging FILE
"""
import sys

from PyQt6.QtCore import QMimeData, Qt, QUrl
from PyQt6.QtGui import QDrag
from PyQt6.QtWidgets import QApplication, QLabel


class Source(QLabel):
    def mousePressEvent(self, event):
        data = QMimeData()
        data.setUrls([QUrl.fromLocalFile(sys.argv[1])])
        drag = QDrag(self)
        drag.setMimeData(data)
        drag.exec(Qt.DropAction.CopyAction)


app = QApplication(sys.argv[:1])
source = Source("drag me")
source.setWindowTitle("tqx drag source")
source.resize(120, 60)
source.show()
app.exec()
