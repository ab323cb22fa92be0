import { describe, expect, it } from 'vitest';
import { recordsOfRows } from '../src/host/recordRows';

// The compact text the back end sends for a plain list: the first record's keys; an element
// that is no record with them, or has anything but a text or null in a text column (a list or
// null in a list column), goes in `others`; a text column's texts go once, and a list column's
// lists that hold no lists or records.
function compactText(plain: string): string {
  const list = JSON.parse(plain) as unknown[];
  const isRecord = (e: unknown): e is Record<string, unknown> => !!e && typeof e === 'object' && !Array.isArray(e);
  const first = list.find(isRecord);
  const keys = first ? Object.keys(first) : [];
  const texts = keys.flatMap((k, c) => (typeof first?.[k] === 'string' ? [c] : []));
  const lists = keys.flatMap((k, c) => (Array.isArray(first?.[k]) ? [c] : []));
  const tables = new Map([...texts, ...lists].map((c) => [c, [] as string[]]));
  const others: [number, unknown][] = [];
  const rows = list.map((e, i) => {
    const fits = (r: Record<string, unknown>) =>
      JSON.stringify(Object.keys(r)) === JSON.stringify(keys) &&
      texts.every((c) => r[keys[c]] === null || typeof r[keys[c]] === 'string') &&
      lists.every((c) => r[keys[c]] === null || Array.isArray(r[keys[c]]));
    if (!isRecord(e) || !fits(e)) {
      others.push([i, e]);
      return 0;
    }
    return keys.map((k, c) => {
      const table = tables.get(c);
      const v = e[k];
      if (!table || v === null) return v;
      const text = JSON.stringify(v);
      const flat = !Array.isArray(v) || v.every((x) => !x || typeof x !== 'object');
      const at = table.indexOf(text);
      if (at >= 0 && flat) return at;
      table.push(text);
      return v;
    });
  });
  return JSON.stringify({ keys, texts, lists, rows, others });
}

describe('records of the compact form', () => {
  it.each([
    ['nulls', '[{"id":1,"cover":null},{"id":2,"cover":"/c.jpg"}]'],
    ['lists', '[{"names":["a","b"],"empty":[]},{"names":[],"empty":[[],{}]}]'],
    ['numbers', '[{"n":0,"f":-1.5e-7,"big":9007199254740993,"neg":-2}]'],
    ['unicode', '[{"t":"été 日本 \\u2028 \\"q\\" \\\\","k":"😀"}]'],
    ['nested records', '[{"o":{"b":1,"a":{"c":[1]}}},{"o":{}}]'],
    ['no keys', '[{},{}]'],
    ['an empty list', '[]'],
    ['numeric and odd keys', '[{"b":1,"2":2,"1":3,"":4,"a b":5,"\\"":6}]'],
    ['a __proto__ key', '[{"__proto__":{"x":1},"y":2}]'],
    ['records whose keys differ', '[{"a":1,"b":2},{"b":3,"a":4},{"a":5},{"a":6,"b":7,"c":8}]'],
    ['elements that are no records', '[3,{"a":1},[{"a":2}],null,"s",{"a":3}]'],
    ['texts that repeat', '[{"a":"x","b":"0"},{"a":"y","b":"x"},{"a":"x","b":"0"},{"a":"","b":""},{"a":"","b":"x"}]'],
    ['texts and nulls', '[{"a":"x","n":null},{"a":null,"n":"x"},{"a":"x","n":"x"}]'],
    ['other values in a text column', '[{"a":"x"},{"a":0},{"a":true},{"a":["x"]},{"a":{"x":1}},{"a":"x"}]'],
    ['repeated texts with escapes', '[{"t":"\\u00e9 \\"\\\\"},{"t":"é \\"\\\\"},{"t":"\\u2028"},{"t":"\\u2028"}]'],
    ['lists that repeat', '[{"l":["a","b"],"e":[]},{"l":["a","b"],"e":[]},{"l":["b"],"e":["a","b"]},{"l":["b"],"e":[]}]'],
    ['lists of lists and records', '[{"l":[["a"]]},{"l":[["a"]]},{"l":[{"a":1}]},{"l":[{"a":1}]},{"l":null},{"l":"a"}]'],
    ['repeated texts under a __proto__ key', '[{"__proto__":"p","a":"p"},{"__proto__":"p","a":"p"}]'],
  ])('%s: the list the plain JSON gives', (_, plain) => {
    const got = recordsOfRows(JSON.parse(compactText(plain)));
    const want = JSON.parse(plain) as unknown[];
    expect(got).toEqual(want);
    // Keys in the same order, own properties of plain objects.
    expect(JSON.stringify(got)).toBe(JSON.stringify(want));
    for (const [i, r] of got.entries()) {
      if (!r || typeof r !== 'object') continue;
      expect(Object.getPrototypeOf(r)).toBe(Object.getPrototypeOf(want[i]));
      expect(Object.getOwnPropertyNames(r)).toEqual(Object.getOwnPropertyNames(want[i]));
    }
  });

  it.each([
    ['sent twice', { keys: ['tags'], texts: [], lists: [], rows: [[['x']], [['x']]], others: [] }],
    ['sent once', { keys: ['tags'], texts: [], lists: [0], rows: [[['x']], [0], [0]], others: [] }],
  ])('gives each record its own object and lists, %s', (_, form) => {
    const [a, b, c] = recordsOfRows(form) as { tags: string[] }[];
    a.tags.push('y');
    expect(b.tags).toEqual(['x']);
    expect(a).not.toBe(b);
    if (c) expect(c.tags).not.toBe(b.tags);
  });

  it('keeps a negative zero', () => {
    const [r] = recordsOfRows(JSON.parse('{"keys":["z"],"texts":[],"lists":[],"rows":[[-0]],"others":[]}')) as { z: number }[];
    expect(Object.is(r.z, -0)).toBe(true);
  });
});
