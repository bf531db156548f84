' A client of the test host's object model that is none of ours: Wine's VBScript, late-bound,
' through the script control. Check gives one line of what it saw, each part named.
Function Check()
    Dim out, bars, standard, component, control, count, doc, number
    Set bars = VBE.CommandBars
    Set standard = bars(2)
    out = "TypeName " & TypeName(bars) & "/" & TypeName(standard) & "/" & _
          TypeName(standard.Controls(1))
    out = out & "; bar 2 " & standard.Name & " with " & standard.Controls.Count & " controls"
    Set component = VBE.SelectedVBComponent
    count = 0
    For Each control In component.Designer.VBControls
        count = count + 1
    Next
    out = out & "; " & component.Name & " of " & VBE.VBProjects(1).Name & " with " & count & _
          " controls, wizMain a " & component.Designer.VBControls.Item("wizMain").ClassName
    ' A text that is no Boolean: OLE Automation refuses it for VARIANT_BOOL Visible.
    On Error Resume Next
    standard.Visible = "maybe"
    number = Err.Number
    Err.Clear
    out = out & "; Visible = ""maybe"": error " & number & ", Visible " & standard.Visible
    ' A variable passed by reference as a Variant, where the member declares an object.
    VBE.Windows.CreateToolWindow VBE.Addins(1), "QuireAddin.docQuire", "Other", "_O_", doc
    number = Err.Number
    Err.Clear
    On Error GoTo 0
    out = out & "; CreateToolWindow with a Variant: error " & number
    Check = out
End Function
