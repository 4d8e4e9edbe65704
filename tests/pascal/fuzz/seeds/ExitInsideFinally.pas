var g: String;
procedure P; begin try g := g + 'a'; Exit; g := g + 'x'; finally g := g + 'f'; end; 