type TP = record X, Y: Integer; end;
function F: Integer; var p: TP; begin with p do begin X := 3; Y 