VERSION 5.00
Object = "{6B7E6392-850A-101B-AFC0-4210102A8DA7}#1.3#0"; "FOLIO.OCX"
Begin VB.Form frmSetup 
   BorderStyle     =   3  'Fixed Dialog
   Caption         =   "Setup"
   ClientHeight    =   4815
   ClientLeft      =   45
   ClientTop       =   330
   ClientWidth     =   6510
   Icon            =   "frmSetup.frx":0000
   LinkTopic       =   "Form1"
   ScaleHeight     =   4815
   ScaleWidth      =   6510
   StartUpPosition =   2  'CenterScreen
   Begin VellumWizardControl.FolioCtl wizMain 
      Height          =   3975
      Left            =   120
      TabIndex        =   0
      Top             =   120
      Width           =   6255
      _ExtentX        =   11033
      _ExtentY        =   7011
      _Version        =   65536
      PageControl     =   "fpgPage"
      ActivePage      =   1
      Begin VellumWizardControl.FolioPage fpgPage 
         Height          =   3975
         Index           =   2
         Left            =   -75000
         TabIndex        =   3
         Top             =   0
         Width           =   6255
         _ExtentX        =   11033
         _ExtentY        =   7011
         Begin VB.Label lblDone 
            Caption         =   $"frmSetup.frx":0AF2
            Height          =   615
            Left            =   240
            TabIndex        =   4
            Top             =   240
            Width           =   5775
         End
      End
      Begin VellumWizardControl.FolioPage fpgPage 
         Height          =   3975
         Index           =   1
         Left            =   0
         TabIndex        =   1
         Top             =   0
         Width           =   6255
         _ExtentX        =   11033
         _ExtentY        =   7011
         Begin VB.TextBox txtName 
            BeginProperty Font 
               Name            =   "Tahoma"
               Size            =   8,25
               Charset         =   0
               Weight          =   400
               Underline       =   0   'False
               Italic          =   0   'False
               Strikethrough   =   0   'False
            EndProperty
            Height          =   285
            Left            =   240
            TabIndex        =   2
            Text            =   "frmSetup.frx":0A00
            Top             =   600
            Width           =   2895
         End
      End
   End
   Begin VB.CommandButton cmdNext 
      Caption         =   "&Next >"
      Enabled         =   -1  'True
      Height          =   375
      Left            =   5160
      TabIndex        =   5
      Top             =   4320
      Width           =   1215
   End
   Begin VB.Menu mnuFile 
      Caption         =   "&File"
      Begin VB.Menu mnuFileExit 
         Caption         =   "E&xit"
      End
   End
End
Attribute VB_Name = "frmSetup"
Attribute VB_GlobalNameSpace = False
Attribute VB_Creatable = False
Attribute VB_PredeclaredId = True
Attribute VB_Exposed = False
Option Explicit

Private Sub cmdNext_Click()
    If wizMain.ActivePage = 2 Then End
End Sub
