function F: Integer; begin
 EUsr('boom');
end;