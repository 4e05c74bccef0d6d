// Pure texts and choices of the saves and trophies screens: their own date and
// size forms, the comparison pill, the export file name, the keep count and the
// trophy order.
import type { PageLanguage } from "./i18n";

const KiB = 1024;
const MiB = 1024 * 1024;

/** Empty for 0, else the local date and time of the Unix seconds in the page language. */
export function saves_date_text(unix_seconds: number, language: PageLanguage): string {
  if (!unix_seconds) return "";
  return new Date(unix_seconds * 1000).toLocaleString(language === "en" ? "en" : "pt-BR");
}

/** Below one MiB whole KB (at least 1), else MB with one decimal. */
export function saves_size_text(bytes: number): string {
  if (bytes < MiB) return `${Math.max(1, Math.round(bytes / KiB))} KB`;
  return `${(bytes / MiB).toFixed(1)} MB`;
}

/** The slot fields the comparison reads. */
export interface Comparable {
  modified: number;
  stateHash?: string | null;
}

export interface Pill {
  key: "saves.only" | "saves.same" | "saves.newer" | "saves.older";
  classes: string;
}

/** How a slot stands against its twin of the same name on the other side, if any. */
export function compare_pill(slot: Comparable, other: Comparable | undefined): Pill {
  if (!other) return { key: "saves.only", classes: "pill warn" };
  if (slot.stateHash && other.stateHash && slot.stateHash === other.stateHash) return { key: "saves.same", classes: "pill" };
  if (slot.modified >= other.modified) return { key: "saves.newer", classes: "pill accent" };
  return { key: "saves.older", classes: "pill muted-pill" };
}

/** The file name an export proposes: the current UTC date as YYYY-MM-DD. */
export function export_file_name(now: Date): string {
  return `quorvane2-saves-${now.toISOString().slice(0, 10)}.zip`;
}

/** The keep field's text as a count: not a number gives 0, then rounded and held to 0..100. */
export function keep_count(text: string): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, Math.round(n)));
}

/** A slot's detail lines without the empty ones, joined by " · ". */
export function detail_line(detail: string): string {
  return detail
    .split(/\r?\n/)
    .filter((line) => line.trim() !== "")
    .join(" · ");
}

/** The trophy fields the order reads. */
export interface Orderable {
  id: number;
  unlockedAt: number;
}

/** Unlocked trophies first, then by id ascending; the input stays as it was. */
export function trophy_order<T extends Orderable>(trophies: readonly T[]): T[] {
  return [...trophies].sort((a, b) => Number(b.unlockedAt > 0) - Number(a.unlockedAt > 0) || a.id - b.id);
}

/** An unlock time as local date and time, in pt-BR for the Brazilian page and en-US otherwise. */
export function trophy_date_text(unix_seconds: number, language: PageLanguage): string {
  return new Date(unix_seconds * 1000).toLocaleString(language === "pt-BR" ? "pt-BR" : "en-US");
}
