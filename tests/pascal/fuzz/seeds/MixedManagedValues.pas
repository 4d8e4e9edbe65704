type TP = record X: Integer; S: String; end;
     TMatrix = array of array of Integer;
var g: 