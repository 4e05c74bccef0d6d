// Page language, text lookup with fallback, placeholder filling and the
// markup attributes that carry text keys.
import { en } from "./texts/en";
import { pt_br } from "./texts/pt_br";
import { has_own } from "./objects";

export type PageLanguage = "en" | "pt-BR";

/** Placeholder values; numbers are written in their usual decimal form, absent and null as nothing. */
export type TextValues = Readonly<Record<string, string | number | boolean | null | undefined>>;

let language: PageLanguage = "pt-BR";

/** Exactly "en" selects English; every other value selects Brazilian Portuguese. */
export function set_page_language(value: unknown): void {
  language = value === "en" ? "en" : "pt-BR";
  if (typeof document !== "undefined") document.documentElement.lang = language;
}

/** The current page language. */
export function page_language(): PageLanguage {
  return language;
}

/** Replaces every {name} in one pass, so inserted values are never read as patterns. */
export function fill(text: string, values: TextValues = {}): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (_whole, name: string) => {
    const value = has_own(values, name) ? values[name] : undefined;
    return value === undefined || value === null ? "" : String(value);
  });
}

/** The raw text of a key in a language: its table, then English, then the key itself. */
export function lookup(lang: PageLanguage, key: string): string {
  if (lang === "pt-BR" && has_own(pt_br, key)) return pt_br[key];
  if (has_own(en, key)) return en[key];
  return key;
}

/** The text of a key in the page language, placeholders filled. */
export function page_text(key: string, values?: TextValues): string {
  return fill(lookup(language, key), values);
}

/** A table text with its placeholder values, kept so that a language switch can draw it again. */
export interface TableText {
  readonly key: string;
  readonly values?: MessageValues;
}

/**
 * What a message line shows: the launcher's text as it is (a string, never
 * translated), a table text, or pieces shown one after the other.
 */
export type Message = string | TableText | readonly Message[];

/** Placeholder values of a table text; a value may itself be a message, drawn in the page language too. */
export type MessageValues = Readonly<Record<string, number | boolean | null | undefined | Message>>;

/** The text of a key with its values, for a message line. */
export function table_text(key: string, values?: MessageValues): TableText {
  return values ? { key, values } : { key };
}

function is_pieces(message: Message): message is readonly Message[] {
  return Array.isArray(message);
}

/** A message in the page language; the launcher's texts in it stay as they are. */
export function message_text(message: Message): string {
  if (typeof message === "string") return message;
  if (is_pieces(message)) return message.map(message_text).join("");
  const values: Record<string, string | number | boolean | null | undefined> = {};
  for (const [name, value] of Object.entries(message.values ?? {})) {
    values[name] = typeof value === "object" && value !== null ? message_text(value) : value;
  }
  return page_text(message.key, values);
}

/** The message lines and what each shows, for the language switch. */
const message_lines = new Map<HTMLElement, { message: Message; shown: string }>();

/** Shows a message in a message line; a later language switch draws it again in the new language. */
export function show_message(el: HTMLElement, message: Message): void {
  const shown = message_text(message);
  el.textContent = shown;
  message_lines.set(el, { message, shown });
}

function redraw_message_lines(root: ParentNode & Node): void {
  for (const [el, line] of message_lines) {
    // A line written since by other means shows something else: it is not ours to draw.
    if (el.textContent !== line.shown) {
      message_lines.delete(el);
      continue;
    }
    if (!root.contains(el)) continue;
    line.shown = message_text(line.message);
    el.textContent = line.shown;
  }
}

/** Gives an element a text key and its text now; a later language switch rewrites it too. */
export function set_text_key(el: HTMLElement, key: string): void {
  el.dataset.i18n = key;
  el.textContent = page_text(key);
}

/** Rewrites every element below the root that carries a text attribute, and every message line there. */
export function apply_texts(root: ParentNode & Node = document): void {
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n]")) {
    el.textContent = page_text(el.dataset.i18n ?? "");
  }
  for (const el of root.querySelectorAll<HTMLInputElement>("[data-i18n-placeholder]")) {
    el.placeholder = page_text(el.dataset.i18nPlaceholder ?? "");
  }
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n-title]")) {
    el.title = page_text(el.dataset.i18nTitle ?? "");
  }
  redraw_message_lines(root);
}
