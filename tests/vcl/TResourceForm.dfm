object ResourceForm: TResourceForm
  Left = 10
  Top = 10
  Width = 208
  Height = 127
  Caption = 'Resource form'
  object ButtonSecond: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = 'Second'
    TabOrder = 1
  end
  object EditFirst: TEdit
    Left = 8
    Top = 40
    Width = 121
    Height = 21
    TabOrder = 0
  end
end
