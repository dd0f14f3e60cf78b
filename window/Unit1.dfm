object Form1: TForm1
  Left = 369
  Top = 308
  Width = 829
  Height = 579
  Caption = ' Planet Kelpmere - Cellular Implementation'
  Color = clGray
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object PaintBox1: TPaintBox
    Left = 32
    Top = 32
    Width = 500
    Height = 500
    OnMouseDown = PaintBox1MouseDown
  end
  object ShapeEllipse: TShape
    Left = 560
    Top = 32
    Width = 65
    Height = 65
    Shape = stEllipse
    Visible = False
  end
  object PanelEmptyTheSea: TPanel
    Left = 552
    Top = 136
    Width = 210
    Height = 50
    Caption = 'Dead'
    Color = clNavy
    TabOrder = 5
    object ButtonEmptyTheSea: TButton
      Left = 9
      Top = 9
      Width = 193
      Height = 33
      Caption = 'Empty the Sea'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clLime
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonEmptyTheSeaClick
    end
  end
  object EditIterations: TEdit
    Left = 600
    Top = 496
    Width = 113
    Height = 32
    Color = clSilver
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -19
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
    Text = '   Iterations'
  end
  object PanelRun: TPanel
    Left = 552
    Top = 392
    Width = 97
    Height = 41
    Color = clLime
    TabOrder = 1
    object ButtonRun: TButton
      Left = 8
      Top = 8
      Width = 81
      Height = 25
      Caption = 'Run'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clLime
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonRunClick
    end
  end
  object Panel1: TPanel
    Left = 552
    Top = 440
    Width = 97
    Height = 41
    Color = clYellow
    TabOrder = 2
    object ButtonStep: TButton
      Left = 8
      Top = 8
      Width = 81
      Height = 25
      Caption = 'Step'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clYellow
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonStepClick
    end
  end
  object Panel2: TPanel
    Left = 664
    Top = 392
    Width = 97
    Height = 41
    Color = clRed
    TabOrder = 3
    object ButtonStop: TButton
      Left = 8
      Top = 8
      Width = 81
      Height = 25
      Caption = 'Stop'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clRed
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonStopClick
    end
  end
  object PanelClear: TPanel
    Left = 664
    Top = 440
    Width = 97
    Height = 41
    TabOrder = 4
    object ButtonClear: TButton
      Left = 8
      Top = 8
      Width = 81
      Height = 25
      Caption = 'Clear'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clBlack
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonClearClick
    end
  end
  object PanelAllSharks: TPanel
    Left = 552
    Top = 192
    Width = 210
    Height = 50
    Caption = 'Sharks'
    Color = clRed
    TabOrder = 6
    object ButtonAllSharks: TButton
      Left = 9
      Top = 9
      Width = 193
      Height = 33
      Caption = 'All Sharks'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clLime
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonAllSharksClick
    end
  end
  object PanelAllMinnows: TPanel
    Left = 552
    Top = 248
    Width = 210
    Height = 50
    Caption = 'Minnows'
    Color = clAqua
    TabOrder = 7
    object ButtonAllMinnows: TButton
      Left = 8
      Top = 8
      Width = 193
      Height = 33
      Caption = 'All Minnows'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clWindowText
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 0
      OnClick = ButtonAllMinnowsClick
    end
  end
  object PanelRandomFish: TPanel
    Left = 552
    Top = 304
    Width = 210
    Height = 50
    Caption = 'Random Fish'
    TabOrder = 8
    object PanelRandomMinnows: TPanel
      Left = 105
      Top = 0
      Width = 105
      Height = 50
      Caption = 'RandomMinnows'
      Color = clAqua
      TabOrder = 0
    end
    object PanelRandomSharks: TPanel
      Left = 1
      Top = 0
      Width = 105
      Height = 50
      Caption = 'RandomSharks'
      Color = clRed
      TabOrder = 1
    end
    object ButtonRandomFish: TButton
      Left = 9
      Top = 9
      Width = 193
      Height = 33
      Caption = 'Random Fish'
      Font.Charset = DEFAULT_CHARSET
      Font.Color = clMaroon
      Font.Height = -19
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ParentFont = False
      TabOrder = 2
      OnClick = ButtonRandomFishClick
    end
  end
  object TrackBarRandomness: TTrackBar
    Left = 552
    Top = 360
    Width = 145
    Height = 25
    Max = 9
    Orientation = trHorizontal
    Frequency = 1
    Position = 0
    SelEnd = 0
    SelStart = 0
    TabOrder = 9
    TickMarks = tmBoth
    TickStyle = tsNone
    OnChange = TrackBarRandomnessChange
  end
  object EditRandomness: TEdit
    Left = 704
    Top = 360
    Width = 41
    Height = 21
    TabOrder = 10
  end
end
