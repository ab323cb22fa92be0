// The list of a reply in the compact form that the page's calls ask for: the keys once and
// each record as the array of its values; an element that is no record with those keys comes
// as it is in `others`, with its index. In the columns listed in `texts` a text that repeats
// comes once: a row holds a new text, which joins that column's table, the index of one in the
// table, or null. So do lists in the columns listed in `lists`: an index there stands for a
// copy of an earlier list, so that each record has its own. The list made is the one the plain
// reply's JSON gives: the same keys in the same order, the same values.

// The header of the page's calls that asks for large lists in the compact form, which is less
// for the page to take in.
export const ANSWER_FORM = { 'X-Tavro-Answer': 'rows' } as const;

export interface RecordRows {
  keys: string[];
  texts: number[];
  lists: number[];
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

export function recordsOfRows({ keys, texts, lists, rows, others }: RecordRows): unknown[] {
  const make = recordMaker(keys);
  const tables = texts.map((): string[] => []);
  const listTables = lists.map((): unknown[][] => []);
  const out = new Array<unknown>(rows.length);
  for (let i = 0; i < rows.length; i++) {
    const row = rows[i] as unknown[];
    // Rows of elements in `others` are 0.
    if (typeof row === 'object') {
      for (let t = 0; t < texts.length; t++) {
        const c = texts[t];
        const v = row[c];
        if (typeof v === 'number') row[c] = tables[t][v];
        else if (typeof v === 'string') tables[t].push(v);
      }
      for (let t = 0; t < lists.length; t++) {
        const c = lists[t];
        const v = row[c];
        if (typeof v === 'number') row[c] = listTables[t][v].slice();
        else if (Array.isArray(v)) listTables[t].push(v);
      }
    }
    out[i] = make(row);
  }
  for (const [i, element] of others) out[i] = element;
  return out;
}
