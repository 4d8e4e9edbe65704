type TChars = set of Char;
const cIdent = ['a'..'z', 'A'..'Z', '_'];
function vp_add(a, b: Integer): Integer; external 'VORPLAIN' name 'vp_add';
function Walk(aText: String; aDepth: Integer): String;
var lCount: Integer; lSeen: TChars;
  procedure Note(c: Char); begin Include(lSeen, c); Inc(lCount); end;
  function Level2(n: Integer): Integer;
    function Level3(m: Integer): Integer;
    begin
      Note(aText[m]);
      if m > 1 then Result := Level3(m - 1) + m else Result := 1;
    end;
  begin Result := Level3(n); end;
begin
  Result := IntToStr(Level2(aDepth));
  if (lSeen * cIdent <> []) and ('a' in lSeen) then Result := Result + '!';
end;
