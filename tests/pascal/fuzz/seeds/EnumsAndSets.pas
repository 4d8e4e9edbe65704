type TDay = (dMon, dTue, dWed, dThu, dFri, dSat, dSun); TDays = set of TDay;
function F: String; var 