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

/** Gives an element a text key and its text now; a later language switch rewrites it too. */
export function set_text_key(el: HTMLElement, key: string): void {
  el.dataset.i18n = key;
  el.textContent = page_text(key);
}

/** Rewrites every element below the root that carries a text attribute. */
export function apply_texts(root: ParentNode = document): void {
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n]")) {
    el.textContent = page_text(el.dataset.i18n ?? "");
  }
  for (const el of root.querySelectorAll<HTMLInputElement>("[data-i18n-placeholder]")) {
    el.placeholder = page_text(el.dataset.i18nPlaceholder ?? "");
  }
  for (const el of root.querySelectorAll<HTMLElement>("[data-i18n-title]")) {
    el.title = page_text(el.dataset.i18nTitle ?? "");
  }
}
