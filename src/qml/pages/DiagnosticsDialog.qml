import QtQuick
import QtQuick.Dialogs

// Where the diagnostics bundle goes: a ZIP file the operator names.
FileDialog {
    objectName: "diagnosticsDialog"
    title: "Exportar diagnóstico"
    fileMode: FileDialog.SaveFile
    nameFilters: ["Archivos ZIP (*.zip)"]
    defaultSuffix: "zip"
}
