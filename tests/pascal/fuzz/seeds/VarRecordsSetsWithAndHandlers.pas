type TP = record X: Integer; S: String; V: Variant; end;
     TDay = (dMon, dTue, dWed);
     TDays 