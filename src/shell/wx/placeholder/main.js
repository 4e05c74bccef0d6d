// Stands in until the page build exists: shows that the bridge answers.
const state = document.getElementById("state");
if (!window.__bridge) {
  state.textContent = "The launcher's bridge is missing.";
} else {
  window.__bridge
    .invoke("get_settings", {})
    .then(() => (state.textContent = "The page is not built yet; the launcher answers."))
    .catch((err) => (state.textContent = String(err)));
}
