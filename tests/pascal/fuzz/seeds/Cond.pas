{$I common}
{$IFDEF VORLANE}
const cEnv = 'platform';
{$ELSE}
const cEnv = 