var t: String;
procedure Step(c: Integer); begin try try case c of 1: EUsr('Bad value'); 2: 