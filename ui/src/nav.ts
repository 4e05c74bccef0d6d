// View and tab switches, and what opening each one fetches.
import { by_id } from "./dom";
import { follow } from "./focus";
import { page, type Tab, type View } from "./state";
import { status_refresh } from "./screens/home";
import { fetch_outputs } from "./screens/settings_form";
import { fetch_saves_overview } from "./screens/saves";
import { fetch_input_map } from "./screens/controls";
import { draw_update_card } from "./screens/updates";
import { reload_log } from "./screens/game_log";
import { fetch_shader_cache } from "./screens/shader_cache";
import { fetch_preview } from "./screens/preview";
import { fetch_report_info } from "./screens/diagnostics";

const views: readonly View[] = ["home", "graphics", "performance", "game", "controls", "advanced"];
const tabs: readonly Tab[] = ["install", "updates", "log", "diagnostics", "env"];

function is_view(name: string): name is View {
  return (views as readonly string[]).includes(name);
}

function is_tab(name: string): name is Tab {
  return (tabs as readonly string[]).includes(name);
}

/** Shows a view (and, for the Advanced view, a tab or the last one) and fetches what it needs. */
export function show_view(name: View, tab?: Tab): void {
  for (const section of document.querySelectorAll<HTMLElement>("section.view")) {
    section.classList.toggle("active", section.id === `view-${name}`);
  }
  for (const button of document.querySelectorAll<HTMLElement>(".nav[data-view]")) {
    const open = button.dataset.view === name;
    button.classList.toggle("active", open);
    if (open) button.setAttribute("aria-current", "page");
    else button.removeAttribute("aria-current");
  }
  by_id("main").scrollTop = 0;
  switch (name) {
    case "home":
      void status_refresh();
      break;
    case "graphics":
      void fetch_outputs();
      break;
    case "game":
      void fetch_outputs();
      void fetch_saves_overview();
      break;
    case "controls":
      void fetch_input_map();
      break;
    case "advanced":
      show_tab(tab ?? page.last_tab);
      break;
    case "performance":
      break;
  }
}

/** Shows an Advanced tab and fetches what it needs. */
export function show_tab(name: Tab): void {
  page.last_tab = name;
  for (const button of document.querySelectorAll<HTMLElement>(".tab[data-tab]")) {
    const shown = button.dataset.tab === name;
    button.classList.toggle("active", shown);
    button.setAttribute("aria-selected", String(shown));
    // The tab bar is one stop for Tab; the arrow keys move within it.
    button.tabIndex = shown ? 0 : -1;
  }
  for (const panel of document.querySelectorAll<HTMLElement>(".tab-panel")) {
    panel.classList.toggle("active", panel.id === `tab-${name}`);
  }
  switch (name) {
    case "updates":
      draw_update_card();
      void fetch_shader_cache();
      break;
    case "log":
      void reload_log(true);
      break;
    case "diagnostics":
      void fetch_report_info();
      break;
    case "env":
      void fetch_preview();
      break;
    case "install":
      break;
  }
}

const tab_keys: Record<string, (at: number) => number> = {
  ArrowRight: (at) => (at + 1) % tabs.length,
  ArrowLeft: (at) => (at + tabs.length - 1) % tabs.length,
  Home: () => 0,
  End: () => tabs.length - 1,
};

/** The arrow keys (and Home, End) on the tab bar show and focus the next tab. */
function on_tab_key(e: KeyboardEvent): void {
  const move = tab_keys[e.key];
  const from = e.target instanceof HTMLElement ? (e.target.dataset.tab ?? "") : "";
  if (!move || !is_tab(from) || e.altKey || e.ctrlKey || e.metaKey) return;
  e.preventDefault();
  const next = tabs[move(tabs.indexOf(from))];
  show_tab(next);
  document.querySelector<HTMLElement>(`.tab[data-tab="${next}"]`)?.focus();
}

/** Follows a `data-go` value: a view, or a view, ":" and a tab. */
export function go(target: string): void {
  const [view, tab] = target.split(":");
  if (!is_view(view)) return;
  show_view(view, tab !== undefined && is_tab(tab) ? tab : undefined);
}

/**
 * Where a keyboard user's focus lands after a switch to a `data-go` value: the
 * tab's panel when the value names a tab, else the view's heading.
 */
export function landing(target: string): HTMLElement | null {
  const [view, tab] = target.split(":");
  if (!is_view(view)) return null;
  if (tab !== undefined && is_tab(tab)) return document.getElementById(`tab-${tab}`);
  return document.querySelector<HTMLElement>(`#view-${view} h1`);
}

/** A view opened by the player, which slides in (see `.navigated` in the style sheet). */
function open_view(target: string): void {
  document.documentElement.classList.add("navigated");
  go(target);
}

/** Wires the sidebar, the tab bar and every `data-go` link. */
export function wire_navigation(): void {
  for (const button of document.querySelectorAll<HTMLElement>(".nav[data-view]")) {
    button.addEventListener("click", () => open_view(button.dataset.view ?? ""));
  }
  for (const button of document.querySelectorAll<HTMLElement>(".tab[data-tab]")) {
    button.addEventListener("click", () => {
      const tab = button.dataset.tab ?? "";
      if (is_tab(tab)) show_tab(tab);
    });
  }
  document.querySelector<HTMLElement>(".tabs")?.addEventListener("keydown", on_tab_key);
  for (const link of document.querySelectorAll<HTMLElement>("[data-go]")) {
    link.addEventListener("click", () => {
      const target = link.dataset.go ?? "";
      follow(link, () => open_view(target), () => landing(target));
    });
  }
}
