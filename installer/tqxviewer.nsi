; The Windows installer of TQX Viewer, made on Debian with makensis (package nsis): a 64-bit
; installer for the files of the portable zip, for the current user by default or, with /AllUsers,
; for every user of the computer.
;
;   per user (default)   %LOCALAPPDATA%\Programs\TQX Viewer, keys under HKCU, no administrator rights
;   per machine          Program Files\TQX Viewer, keys under HKLM; needs an elevated start
;
; What it makes, and its uninstaller takes away again:
;   the files of the zip, uninstall.exe (and the tqxviewer.ini the viewer writes beside itself);
;   the Start-menu entry "TQX Viewer";
;   the .tqx file type: Software\Classes\.tqx -> TQXfile ("Tarquel Bitmap"), the document icon and
;     the Open command, the same keys as the Config dialog's association button writes;
;   the WIC decoder, registered by the DLL itself (regsvr32: DllInstall "user", or DllRegisterServer);
;   the entry in the list of installed programs.
; Settings in %LOCALAPPDATA%\tqxviewer stay, and so does Qt's own file-dialog history
; (HKCU\Software\QtProject\OrganizationDefaults\FileDialog, shared by every Qt program).
;
; Neither the installer nor the uninstaller works while a viewer runs (the viewer holds the mutex
; TQXViewer.Running, platform/RunningMark): with pages they ask for it to be closed (Retry or
; Cancel); silently, or on Cancel, they end with exit code 32 (ERROR_SHARING_VIOLATION) having
; touched nothing. Before replacing any file the installer also makes sure that each installed
; file can be written (none in use by another program), so an upgrade replaces every file or none.
;
; makensis -DVERSION=1.4 -DFILES=files.nsh -DICONS=<folder of the .ico files> -DOUTFILE=setup.exe
; FILES is written by ListFiles.cmake from the staged zip contents: the macros TqxInstallFiles and
; TqxRemoveFiles.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include FileFunc.nsh
!include "${FILES}"

!define PRODUCT "TQX Viewer"
!define PUBLISHER "The TQX Viewer developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TQX Viewer"
!define CLASSES "Software\Classes"
!define PROGID "TQXfile"
!define SHCNE_ASSOCCHANGED 0x08000000
!define RUNNING_MUTEX "TQXViewer.Running"
!define SYNCHRONIZE 0x00100000
!define ERROR_SHARING_VIOLATION 32

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICONS}\tqxviewer.ico"
UninstallIcon "${ICONS}\tqxviewer.ico"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey ProductName "${PRODUCT}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var AllUsers ; 1 for the per-machine installation
Var Busy ; an installed file that cannot be replaced now, or ""

; Per machine only from an elevated process: without the rights every key would fail half-way.
!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Installing or removing ${PRODUCT} for all users needs administrator rights: start it with $\"Run as administrator$\"." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

; The uninstaller runs as a copy of itself in a folder of its own in %TEMP% ($EXEDIR), which NSIS
; deletes the copy from but leaves: the folder goes at the next start (empty by then).
!macro RemoveCopyFolderAtRestart
  ${If} $EXEDIR != $INSTDIR
    RMDir /REBOOTOK "$EXEDIR"
  ${EndIf}
!macroend

; Waits for every running viewer to be closed, or ends the program with ERROR_SHARING_VIOLATION
; (silently at once: the Cancel answer is the default).
!macro RequireViewerClosed
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Close every ${PRODUCT} window, then choose Retry." /SD IDCANCEL IDCANCEL`
      SetErrorLevel ${ERROR_SHARING_VIOLATION}
      !ifdef __UNINSTALL__
        !insertmacro RemoveCopyFolderAtRestart
      !endif
      Quit
    ${EndIf}
  ${Loop}
!macroend

; Sets $Busy to the file on the stack when it exists and cannot be opened for writing (a program
; has it loaded: Explorer keeps the decoder's DLL). Opened to append, not written: unchanged.
Function CheckReplaceable
  Exch $0
  Push $1
  ${If} ${FileExists} "$0"
    ClearErrors
    FileOpen $1 "$0" a
    ${If} ${Errors}
      StrCpy $Busy "$0"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!macro NotifyAssociationsChanged
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
!macroend

Function .onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ; /D=folder sets $INSTDIR before this runs, and wins.
  !insertmacro RequireViewerClosed
  ${If} $AllUsers == 1
    !insertmacro RequireAdministrator
    SetShellVarContext all
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $INSTDIR == ""
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Install"
  ; An upgrade: every file replaced or none. Nothing is written until all of them can be.
  ${Do}
    StrCpy $Busy ""
    !insertmacro TqxCheckFiles
    Push "$INSTDIR\uninstall.exe"
    Call CheckReplaceable
    ${If} $Busy == ""
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$Busy is in use by another program: close it, then choose Retry. Nothing has been changed yet." /SD IDCANCEL IDCANCEL`
      DetailPrint "$Busy is in use: nothing installed."
      SetErrorLevel ${ERROR_SHARING_VIOLATION}
      Abort "$Busy is in use: nothing installed."
    ${EndIf}
  ${Loop}
  !insertmacro TqxInstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The entry starts in the user's Pictures (the public one for every user), not in the
  ; installation's folder: the output path is the shortcut's working folder.
  SetOutPath "$PICTURES"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\tqxviewer.exe" "" "$INSTDIR\tqxviewer.exe" 0

  ; The file type, as the association button writes it, under the installation's own classes.
  WriteRegStr SHCTX "${CLASSES}\.tqx" "" "${PROGID}"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "Tarquel Bitmap"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\tqxviewer.exe,1"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\Shell\Open" "" "&Open"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\Shell\Open\Command" "" '"$INSTDIR\tqxviewer.exe" "%1"'

  ; The WIC decoder writes its own keys; regsvr32 loads it in a process of its own.
  ${If} $AllUsers == 1
    ExecWait '"$SYSDIR\regsvr32.exe" /s "$INSTDIR\tqxwic.dll"' $0
  ${Else}
    ExecWait '"$SYSDIR\regsvr32.exe" /s /n /i:user "$INSTDIR\tqxwic.dll"' $0
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "The WIC decoder could not be registered (regsvr32 ended with $0)."
    SetErrorLevel 2
  ${EndIf}

  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tqxviewer.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

  !insertmacro NotifyAssociationsChanged
SectionEnd

; The uninstaller finds its kind of installation from the machine's list of installed programs:
; per machine when that entry names its own folder (or when /AllUsers is given).
Function un.onInit
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${EndIf}
  ReadRegStr $R2 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R2 == $INSTDIR
    StrCpy $AllUsers 1
  ${EndIf}
  !insertmacro RequireViewerClosed
  ${If} $AllUsers == 1
    !insertmacro RequireAdministrator
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The decoder first, while its DLL is there to remove its own keys.
  ${If} $AllUsers == 1
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\tqxwic.dll"' $0
  ${Else}
    ExecWait '"$SYSDIR\regsvr32.exe" /s /u /n /i:user "$INSTDIR\tqxwic.dll"' $0
  ${EndIf}

  ; The file type only while it still opens this installation's viewer: another copy may have
  ; registered it since.
  ReadRegStr $0 SHCTX "${CLASSES}\${PROGID}\Shell\Open\Command" ""
  ${If} $0 == '"$INSTDIR\tqxviewer.exe" "%1"'
    DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
    ReadRegStr $1 SHCTX "${CLASSES}\.tqx" ""
    ${If} $1 == "${PROGID}"
      DeleteRegValue SHCTX "${CLASSES}\.tqx" ""
    ${EndIf}
  ${EndIf}
  DeleteRegKey /ifempty SHCTX "${CLASSES}\.tqx"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  !insertmacro TqxRemoveFiles
  Delete "$INSTDIR\tqxviewer.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $AllUsers != 1
    ; The user's list of installed programs, classes and the default parent folder, when the
    ; installation made them and nothing else is in them now (per machine they are the system's). A folder given
    ; with /D= keeps its parent.
    DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
    DeleteRegKey /ifempty HKCU "Software\Classes"
    ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
      RMDir "$LOCALAPPDATA\Programs"
    ${EndIf}
  ${EndIf}
  !insertmacro RemoveCopyFolderAtRestart
  !insertmacro NotifyAssociationsChanged
SectionEnd
