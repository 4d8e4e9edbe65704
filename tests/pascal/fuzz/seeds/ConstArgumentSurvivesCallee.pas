procedure P(const a: String; var b: String; var r: String); begin b := b + 'x'; b := ''; r := a + '!'; end;
function F: String; var s: String; begin s := 'abc'; P(s, s, Result); end;