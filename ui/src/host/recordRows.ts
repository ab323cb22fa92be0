// The list of a reply in the compact form that the page's calls ask for: the keys once and
// each record as the array of its values; an element that is no record with those keys comes
// as it is in `others`, with its index. The list made is the one the plain reply's JSON gives:
// the same keys in the same order, the same values.

// The header of the page's calls that asks for large lists in the compact form, which is less
// for the page to take in.
export const ANSWER_FORM = { 'X-Tavro-Answer': 'rows' } as const;

export interface RecordRows {
  keys: string[];
  rows: unknown[];
  others: [number, unknown][];
}

// One maker per key list: an object literal of fixed shape builds many times faster than
// setting the keys one by one. `__proto__` as a literal's key would set the prototype, so it
// is a computed key, which makes an own property as JSON does.
function recordMaker(keys: readonly string[]): (row: unknown[]) => Record<string, unknown> {
  const fields = keys.map((k, i) => `${k === '__proto__' ? `[${JSON.stringify(k)}]` : JSON.stringify(k)}:r[${i}]`);
  return new Function('r', `return {${fields.join(',')}}`) as (row: unknown[]) => Record<string, unknown>;
}

export function recordsOfRows({ keys, rows, others }: RecordRows): unknown[] {
  const make = recordMaker(keys);
  const out = new Array<unknown>(rows.length);
  for (let i = 0; i < rows.length; i++) out[i] = make(rows[i] as unknown[]);
  for (const [i, element] of others) out[i] = element;
  return out;
}
