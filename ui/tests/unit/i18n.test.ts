import { describe, expect, it, beforeEach } from "vitest";
import { fill, message_text, page_language, page_text, set_page_language, table_text, type Message, type TextValues } from "../../src/i18n";
import { en } from "../../src/texts/en";
import { pt_br } from "../../src/texts/pt_br";
import { has_own } from "../../src/objects";
import reference from "./reference-english.json";

const english_only = [
  "prereq.name.xcode-clt",
  "prereq.name.python",
  "prereq.name.cmake",
  "prereq.name.ninja",
  "prereq.name.git",
  "prereq.name.sdl2",
  "prereq.name.glslang",
  "prereq.name.spirv-cross",
  "prereq.name.rpcs3",
  "prereq.name.toolkit",
];

describe("page language", () => {
  it.each([
    ["en", "en"],
    ["pt-BR", "pt-BR"],
    ["fr", "pt-BR"],
    ["", "pt-BR"],
    [undefined, "pt-BR"],
    [null, "pt-BR"],
    ["EN", "pt-BR"],
    [" en", "pt-BR"],
  ])("uiLang %j gives %s", (value, expected) => {
    set_page_language(value);
    expect(page_language()).toBe(expected);
  });
});

describe("page_text", () => {
  beforeEach(() => set_page_language("pt-BR"));

  const cases: Array<[string, "en" | "pt-BR", string, TextValues | undefined, string]> = [
    ["English text", "en", "home.play", undefined, "Play"],
    ["Portuguese text", "pt-BR", "home.play", undefined, "Jogar"],
    ["product name falls back to English", "pt-BR", "prereq.name.cmake", undefined, "CMake"],
    ["unknown key comes back unchanged", "pt-BR", "prereq.name.brew", undefined, "prereq.name.brew"],
    ["unknown key in English too", "en", "no.such.key", undefined, "no.such.key"],
    ["prototype names are not keys", "en", "constructor", undefined, "constructor"],
    ["number placeholder", "en", "install.failed", { code: 43 }, "Stopped with an error (43). See the log."],
    ["missing placeholder is empty", "en", "install.failed", undefined, "Stopped with an error (). See the log."],
    ["null placeholder is empty", "en", "install.failed", { code: null }, "Stopped with an error (). See the log."],
    ["zero stays 0", "en", "home.exited", { code: 0 }, "The game closed (code 0)."],
    ["negative code", "en", "home.exited", { code: -1 }, "The game closed (code -1)."],
    ["$& is inserted literally", "en", "steam.failed", { e: "a $& b $1 $$" }, "Steam: a $& b $1 $$"],
    ["braces in a value are not filled again", "en", "steam.failed", { e: "{e} and {code}" }, "Steam: {e} and {code}"],
    ["several placeholders", "en", "update.downloading", { v: "0.3.0", done: "1.0 MB", total: "9.0 MB" }, "Downloading version 0.3.0: 1.0 MB of 9.0 MB"],
    ["leading blank kept", "en", "home.backedUp", { id: "b1" }, " Saves backed up first (b1)."],
    ["Portuguese placeholders", "pt-BR", "home.exited", { code: 3 }, "O jogo fechou (código 3)."],
  ];

  it.each(cases)("%s", (_name, lang, key, values, expected) => {
    set_page_language(lang);
    expect(page_text(key, values)).toBe(expected);
  });

  it("fills only names of letters, digits and underscores", () => {
    expect(fill("{a-b} {a b} {} {x_1}", { "a-b": 1, x_1: "ok" })).toBe("{a-b} {a b} {} ok");
  });
});

describe("message_text", () => {
  // Each message in both languages: table parts follow the language, the launcher's texts stay as they are.
  const cases: Array<[string, Message, string, string]> = [
    ["the launcher's text", "the game is already running", "the game is already running", "the game is already running"],
    ["a launcher text that looks like a key", "home.play", "home.play", "home.play"],
    ["a table text", table_text("home.play"), "Jogar", "Play"],
    ["a number value", table_text("home.exited", { code: 3 }), "O jogo fechou (código 3).", "The game closed (code 3)."],
    [
      "a launcher text as a value, braces and all",
      table_text("prereq.error", { e: "{e} failed: $&" }),
      "Não foi possível fazer as verificações: {e} failed: $&",
      "Could not run the checks: {e} failed: $&",
    ],
    [
      "pieces in a row",
      [table_text("home.started", { log: "/g/game.log" }), table_text("home.backedUp", { id: "b1" })],
      "Iniciando… log: /g/game.log Antes, foi feito um backup dos saves (b1).",
      "Starting… log: /g/game.log Saves backed up first (b1).",
    ],
    [
      "table texts as values",
      table_text("controls.moved", { input: table_text("controls.mouse.Left"), from: [[table_text("controls.dpad"), " ↑"], ", ", "L1"] }),
      "Esquerdo foi movido de Direcional ↑, L1 para cá.",
      "Left was moved here from D-pad ↑, L1.",
    ],
    ["nothing", [], "", ""],
  ];

  it.each(cases)("%s", (_name, message, portuguese, english) => {
    set_page_language("pt-BR");
    expect(message_text(message)).toBe(portuguese);
    set_page_language("en");
    expect(message_text(message)).toBe(english);
  });
});

describe("text tables", () => {
  const placeholders = (text: string) => [...text.matchAll(/\{[A-Za-z0-9_]+\}/g)].map((m) => m[0]).sort();

  it("holds every quoted English text exactly", () => {
    const wrong = Object.entries(reference as Record<string, string>).filter(([k, v]) => en[k] !== v);
    expect(wrong).toEqual([]);
  });

  // Texts described in words still carry the words quoted for them.
  it.each([
    ["game.more", /^More options \(.+\)$/],
    ["prereq.openBrew", /^Open \S+$/],
    ["settings.patchSkipIntroHint", /"Skip Intro"/],
    ["settings.patchFovHint", /"Extended FOV"/],
    ["report.privacy", /"~"/],
  ])("%s keeps its quoted words", (key, pattern) => {
    expect(en[key]).toMatch(pattern);
  });

  it("has 553 English keys and every one but ten product names in Portuguese", () => {
    expect(Object.keys(en)).toHaveLength(553);
    const missing = Object.keys(en).filter((k) => !has_own(pt_br, k));
    expect(missing).toEqual(english_only);
    expect(Object.keys(pt_br).filter((k) => !has_own(en, k))).toEqual([]);
  });

  it("keeps the leading blank of the texts appended to another message", () => {
    for (const key of ["home.backedUp", "home.backupFailed", "report.pending", "saves.doneSafety"]) {
      expect(en[key].startsWith(" ")).toBe(true);
      expect(pt_br[key].startsWith(" ")).toBe(true);
    }
  });

  it("gives the Steam question three paragraphs in both languages", () => {
    expect(en["steam.confirmAdd"].split("\n\n")).toHaveLength(3);
    expect(pt_br["steam.confirmAdd"].split("\n\n")).toHaveLength(3);
  });

  it("keeps the placeholders of every key in Portuguese", () => {
    const differ = Object.keys(pt_br).filter((k) => placeholders(pt_br[k]).join() !== placeholders(en[k]).join());
    expect(differ).toEqual([]);
  });
});
