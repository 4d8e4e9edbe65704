// The demo pages' own script: the help page of a form or wizard opens in a
// window of its own (the link still works where windows cannot open).
function showHelpWindow(aURL) {
  var help = window.open(aURL, "help", "width=640,height=600,scrollbars=yes,resizable=yes");
  if (!help) return true;
  help.focus();
  return false;
}

// The calendar button of a date field: the browser's own date picker, its
// choice written into the field as dd-mm-yyyy.
function NewCal(aFieldId) {
  var field = document.getElementById(aFieldId);
  if (!field || field.readOnly) return;
  var picker = document.createElement("input");
  picker.type = "date";
  picker.style.position = "absolute";
  picker.style.opacity = "0";
  var parts = /^(\d{2})-(\d{2})-(\d{4})/.exec(field.value);
  if (parts) picker.value = parts[3] + "-" + parts[2] + "-" + parts[1];
  field.parentNode.insertBefore(picker, field.nextSibling);
  picker.addEventListener("change", function () {
    var chosen = /^(\d{4})-(\d{2})-(\d{2})$/.exec(picker.value);
    if (chosen) field.value = chosen[3] + "-" + chosen[2] + "-" + chosen[1];
    picker.remove();
  });
  picker.addEventListener("blur", function () { picker.remove(); });
  if (picker.showPicker) picker.showPicker(); else picker.focus();
}
