; Per-user installer: no administrator rights, the program in the user's
; own Programs folder, a Start-menu entry and an uninstaller. The
; uninstaller beside the program is also what tells the program it was
; installed (no "[local]" in its title).
; makensis -DVERSION=x.y.z -DEXE=path -DICON=path -DOUT=path installer.nsi
; A 64-bit installer for a 64-bit program.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "퀼로썸네일"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\quillo-thumbnail"

Name "${PRODUCT}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\quillo-thumbnail"
InstallDirRegKey HKCU "${KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillo-thumbnail.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileDescription" "${PRODUCT} 설치"
VIAddVersionKey /LANG=${LANG_KOREAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_KOREAN} "ProductVersion" "${VERSION}"

Section
  SetOutPath "$INSTDIR"
  ; A running copy cannot be overwritten; ask to close it rather than fail.
  retry:
  ClearErrors
  File "/oname=quillo-thumbnail.exe" "${EXE}"
  IfErrors 0 copied
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT}을(를) 닫은 뒤 다시 시도하세요." /SD IDCANCEL IDRETRY retry
    Abort
  copied:
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quillo-thumbnail.exe" "" "$INSTDIR\quillo-thumbnail.exe" 0
  WriteRegStr HKCU "${KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\quillo-thumbnail.exe"
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\quillo-thumbnail.exe"
  ; Left by an update while the old program was still running.
  Delete "$INSTDIR\quillo-thumbnail.exe.old"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The window's browser profile is a cache of this PC; the install id in
  ; the roaming folder stays, as a reinstall is the same installation.
  RMDir /r "$LOCALAPPDATA\com.quillo.thumbnail"
  DeleteRegKey HKCU "${KEY}"
SectionEnd
