import { describe, expect, it } from "vitest";
import { size_text } from "../../src/format";
import { game_languages, file_language_name } from "../../src/game_languages";
import { set_page_language } from "../../src/i18n";

describe("size_text", () => {
  const GiB = 1024 ** 3;
  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10239, "10.0 KB"],
    [10240, "10 KB"],
    [1024 ** 2, "1.0 MB"],
    [3 * GiB, "3.0 GB"],
    [2048 * GiB, "2048 GB"],
  ])("%d bytes show as %s", (bytes, text) => {
    expect(size_text(bytes)).toBe(text);
  });
});

describe("game languages", () => {
  it("lists sixteen languages with unique codes and file names", () => {
    expect(game_languages).toHaveLength(16);
    expect(new Set(game_languages.map((l) => l.code)).size).toBe(16);
    expect(new Set(game_languages.map((l) => l.file)).size).toBe(16);
  });

  it("holds the sixteen rows in order with their exact names", () => {
    expect(game_languages.map((l) => [l.code, l.file, l.pt, l.en])).toEqual([
      ["pt", "brazilian", "Português (Brasil)", "Portuguese (Brazil)"],
      ["pt-pt", "portuguese", "Português (Portugal)", "Portuguese (Portugal)"],
      ["en", "english", "Inglês (EUA)", "English (US)"],
      ["en-gb", "british", "Inglês (Reino Unido)", "English (UK)"],
      ["es", "latino", "Espanhol (América Latina)", "Spanish (Latin America)"],
      ["es-es", "spanish", "Espanhol (Espanha)", "Spanish (Spain)"],
      ["fr", "french", "Francês", "French"],
      ["de", "german", "Alemão", "German"],
      ["it", "italian", "Italiano", "Italian"],
      ["nl", "dutch", "Holandês", "Dutch"],
      ["pl", "polish", "Polonês", "Polish"],
      ["ru", "russian", "Russo", "Russian"],
      ["tr", "turkish", "Turco", "Turkish"],
      ["ja", "japanese", "Japonês", "Japanese"],
      ["ko", "korean", "Coreano (legendas)", "Korean (subtitles)"],
      ["zh-t", "chinese", "Chinês tradicional (legendas)", "Chinese, traditional (subtitles)"],
    ]);
  });

  it("names a file language in the page language, else by its file name", () => {
    set_page_language("en");
    expect(file_language_name("british")).toBe("English (UK)");
    set_page_language("pt-BR");
    expect(file_language_name("british")).toBe("Inglês (Reino Unido)");
    expect(file_language_name("klingon")).toBe("klingon");
  });
});
