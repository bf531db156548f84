' The add-in's classes seen by a script, late-bound, as VB's class objects are seen: one line
' for each thing a script can learn of them.
Set connect = CreateObject("QuireAddin.Connect")
WScript.Echo "TypeName(Connect) = " & TypeName(connect)
Set document = CreateObject("QuireAddin.docQuire")
WScript.Echo "TypeName(docQuire) = " & TypeName(document)
On Error Resume Next
value = document.Enabled
WScript.Echo "docQuire.Enabled read: " & Err.Number & " " & Err.Description & " (" & Err.Source & ")"
Err.Clear
document.Enabled = True
WScript.Echo "docQuire.Enabled = True: " & Err.Number
Err.Clear
Set wizard = document.CurrentWizard
WScript.Echo "docQuire.CurrentWizard read: " & Err.Number & " " & Err.Description
Err.Clear
connect.NonModalApp = False
WScript.Echo "Connect.NonModalApp = False: " & Err.Number & " " & Err.Description
