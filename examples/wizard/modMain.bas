Attribute VB_Name = "modMain"
Option Explicit

Public Sub Main()
    frmWizard.Show vbModal
End Sub

Public Sub SaveOrder(ByVal strName As String, ByVal strEmail As String, ByVal blnExpress As Boolean)
    Debug.Print strName; " <"; strEmail; ">"; IIf(blnExpress, " express", " standard")
End Sub

Public Sub ShowAbout()
    frmAbout.Show vbModal
End Sub
