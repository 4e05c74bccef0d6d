// Text to the clipboard. The web view's clipboard interface needs a secure
// context; where it is missing, a hidden text field is copied instead.

/** Puts the text on the clipboard; a refusal is dropped, as the page has no line to show it in. */
export function copy_text(text: string): void {
  if (navigator.clipboard?.writeText) {
    navigator.clipboard.writeText(text).catch(() => copy_through_field(text));
    return;
  }
  copy_through_field(text);
}

function copy_through_field(text: string): void {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  field.style.position = "fixed";
  field.style.opacity = "0";
  document.body.append(field);
  field.select();
  try {
    document.execCommand("copy");
  } finally {
    field.remove();
  }
}
