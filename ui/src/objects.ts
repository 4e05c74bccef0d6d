// Plain-object helpers that the oldest supported web view (Safari 14) has.

/** True when `key` is the object's own property (what `Object.hasOwn` answers on newer engines). */
export function has_own(object: object, key: PropertyKey): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}
