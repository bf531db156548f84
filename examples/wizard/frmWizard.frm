VERSION 5.00
Object = "{8C3D52A1-4E2B-11D3-9F6A-00A0C9A1B2C7}#1.0#0"; "VellumWz.ocx"
Begin VB.Form frmWizard 
   BorderStyle     =   3  'Fixed Dialog
   Caption         =   "Order Wizard"
   ClientHeight    =   4935
   ClientLeft      =   45
   ClientTop       =   330
   ClientWidth     =   6855
   LinkTopic       =   "Form1"
   MaxButton       =   0   'False
   MinButton       =   0   'False
   ScaleHeight     =   4935
   ScaleWidth      =   6855
   ShowInTaskbar   =   0   'False
   StartUpPosition =   2  'CenterScreen
   Begin VellumWizardControl.FolioCtl wizMain 
      Height          =   3975
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   6615
      _ExtentX        =   11668
      _ExtentY        =   7011
      _Version        =   65536
      PageControl     =   "fpgPage"
      ActivePage      =   0
      Begin VellumWizardControl.FolioPage fpgPage 
         Height          =   3975
         Index           =   0
         Left            =   0
         TabIndex        =   1
         Top             =   0
         Width           =   6615
         _ExtentX        =   11668
         _ExtentY        =   7011
         Begin VB.CheckBox chkSkipIntro 
            Caption         =   "&Do not show this page again"
            Height          =   255
            Left            =   240
            TabIndex        =   3
            Top             =   3480
            Width           =   3135
         End
         Begin VB.Label lblWelcome 
            Caption         =   "Welcome to the ""Order Wizard"". It takes you through the three steps of a new order."
            Height          =   855
            Left            =   240
            TabIndex        =   2
            Top             =   240
            Width           =   6135
         End
      End
      Begin VellumWizardControl.FolioPage fpgPage 
         Height          =   3975
         Index           =   1
         Left            =   0
         TabIndex        =   4
         Top             =   0
         Width           =   6615
         _ExtentX        =   11668
         _ExtentY        =   7011
         Begin VB.TextBox txtEmail 
            Height          =   285
            Left            =   1560
            TabIndex        =   8
            Top             =   720
            Width           =   3735
         End
         Begin VB.TextBox txtName 
            Height          =   285
            Left            =   1560
            TabIndex        =   6
            Text            =   "Customer"
            Top             =   240
            Width           =   3735
         End
         Begin VB.Label lblEmail 
            Caption         =   "&E-mail:"
            Height          =   255
            Left            =   240
            TabIndex        =   7
            Top             =   765
            Width           =   1215
         End
         Begin VB.Label lblName 
            Caption         =   "&Name:"
            Height          =   255
            Left            =   240
            TabIndex        =   5
            Top             =   285
            Width           =   1215
         End
      End
      Begin VellumWizardControl.FolioPage fpgPage 
         Height          =   3975
         Index           =   2
         Left            =   0
         TabIndex        =   9
         Top             =   0
         Width           =   6615
         _ExtentX        =   11668
         _ExtentY        =   7011
         Begin VB.Frame fraShipping 
            Caption         =   "Shipping"
            Height          =   1335
            Left            =   240
            TabIndex        =   11
            Top             =   1200
            Width           =   3375
            Begin VB.OptionButton optShip 
               Caption         =   "&Express"
               Height          =   255
               Index           =   1
               Left            =   240
               TabIndex        =   13
               Top             =   720
               Width           =   2775
            End
            Begin VB.OptionButton optShip 
               Caption         =   "&Standard"
               Height          =   255
               Index           =   0
               Left            =   240
               TabIndex        =   12
               Top             =   360
               Value           =   -1  'True
               Width           =   2775
            End
         End
         Begin VB.Label lblSummary 
            Caption         =   "Check the order, then press Finish."
            Height          =   615
            Left            =   240
            TabIndex        =   10
            Top             =   240
            Width           =   6135
         End
      End
   End
   Begin VB.CommandButton cmdCancel 
      Cancel          =   -1  'True
      Caption         =   "Cancel"
      Height          =   375
      Left            =   5400
      TabIndex        =   16
      Top             =   4320
      Width           =   1215
   End
   Begin VB.CommandButton cmdNext 
      Caption         =   "&Next >"
      Default         =   -1  'True
      Height          =   375
      Left            =   4080
      TabIndex        =   15
      Top             =   4320
      Width           =   1215
   End
   Begin VB.CommandButton cmdBack 
      Caption         =   "< &Back"
      Enabled         =   0   'False
      Height          =   375
      Left            =   2760
      TabIndex        =   14
      Top             =   4320
      Width           =   1215
   End
End
Attribute VB_Name = "frmWizard"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private Sub ShowPage(ByVal lngPage As Long)
    wizMain.ActivePage = lngPage
    cmdBack.Enabled = (lngPage > wizMain.FirstPage)
    If lngPage = wizMain.LastPage Then
        cmdNext.Caption = "&Finish"
    Else
        cmdNext.Caption = "&Next >"
    End If
End Sub

Private Sub cmdBack_Click()
    ShowPage wizMain.ActivePage - 1
End Sub

Private Sub cmdCancel_Click()
    Unload Me
End Sub

Private Sub cmdNext_Click()
    If wizMain.ActivePage = wizMain.LastPage Then
        SaveOrder txtName.Text, txtEmail.Text, optShip(1).Value
        Unload Me
    Else
        ShowPage wizMain.ActivePage + 1
    End If
End Sub

Private Sub Form_Load()
    ShowPage wizMain.FirstPage
End Sub
