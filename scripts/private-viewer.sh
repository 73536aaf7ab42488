# Sourced by the scripts that run the viewer for pictures and checks. A copy of the viewer in a
# folder of the user's own, outside the system folders, reads and writes the settings file next to
# its executable (or, where that folder cannot be written, the one in $XDG_CONFIG_HOME/tqxviewer/):
# a copy in a fresh folder of its own starts from the defaults and leaves the user's settings
# alone, whatever they hold (ThumbnailView=1, a LastDir).
#   private_viewer VIEWER   sets private_home (the fresh folder; the caller removes it) and
#                           private_exe (the copy), and points XDG_CONFIG_HOME into private_home
private_viewer() {
  private_home=$(mktemp -d "${TMPDIR:-/tmp}/tqx-viewer.XXXXXX")
  mkdir "$private_home/bin" "$private_home/config"
  cp "$1" "$private_home/bin/tqxviewer"
  private_exe=$private_home/bin/tqxviewer
  export XDG_CONFIG_HOME=$private_home/config
}
