import "./style.css";
import { start_up, wire_on_load } from "./startup";

wire_on_load();
void start_up().finally(() => {
  // Marks the end of the start-up sequence for the window's smoke test and the page tests.
  document.documentElement.dataset.ready = "true";
});
