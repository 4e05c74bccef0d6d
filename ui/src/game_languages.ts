// The game's sixteen languages: the code kept in `gameLang`, the name in the
// game's archive files, and the name in each page language.
import { page_language } from "./i18n";

export interface GameLanguage {
  code: string;
  file: string;
  pt: string;
  en: string;
}

export const game_languages: readonly GameLanguage[] = [
  { code: "pt", file: "brazilian", pt: "Português (Brasil)", en: "Portuguese (Brazil)" },
  { code: "pt-pt", file: "portuguese", pt: "Português (Portugal)", en: "Portuguese (Portugal)" },
  { code: "en", file: "english", pt: "Inglês (EUA)", en: "English (US)" },
  { code: "en-gb", file: "british", pt: "Inglês (Reino Unido)", en: "English (UK)" },
  { code: "es", file: "latino", pt: "Espanhol (América Latina)", en: "Spanish (Latin America)" },
  { code: "es-es", file: "spanish", pt: "Espanhol (Espanha)", en: "Spanish (Spain)" },
  { code: "fr", file: "french", pt: "Francês", en: "French" },
  { code: "de", file: "german", pt: "Alemão", en: "German" },
  { code: "it", file: "italian", pt: "Italiano", en: "Italian" },
  { code: "nl", file: "dutch", pt: "Holandês", en: "Dutch" },
  { code: "pl", file: "polish", pt: "Polonês", en: "Polish" },
  { code: "ru", file: "russian", pt: "Russo", en: "Russian" },
  { code: "tr", file: "turkish", pt: "Turco", en: "Turkish" },
  { code: "ja", file: "japanese", pt: "Japonês", en: "Japanese" },
  { code: "ko", file: "korean", pt: "Coreano (legendas)", en: "Korean (subtitles)" },
  { code: "zh-t", file: "chinese", pt: "Chinês tradicional (legendas)", en: "Chinese, traditional (subtitles)" },
];

/** A row's name in the page language. */
export function language_name(row: GameLanguage): string {
  return page_language() === "en" ? row.en : row.pt;
}

/** A voice or text language shown by its table name, else by its file name. */
export function file_language_name(file: string): string {
  const row = game_languages.find((r) => r.file === file);
  return row ? language_name(row) : file;
}
