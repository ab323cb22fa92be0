import { describe, expect, it } from 'vitest';
import { recordsOfRows } from '../src/host/recordRows';

// The compact text the back end sends for a plain list: the first record's keys; an element
// that is no record with them goes in `others`.
function compactText(plain: string): string {
  const list = JSON.parse(plain) as unknown[];
  const isRecord = (e: unknown): e is Record<string, unknown> => !!e && typeof e === 'object' && !Array.isArray(e);
  const first = list.find(isRecord);
  const keys = first ? Object.keys(first) : [];
  const others: [number, unknown][] = [];
  const rows = list.map((e, i) => {
    if (isRecord(e) && JSON.stringify(Object.keys(e)) === JSON.stringify(keys)) return keys.map((k) => e[k]);
    others.push([i, e]);
    return 0;
  });
  return JSON.stringify({ keys, rows, others });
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

  it('gives each record its own object and lists', () => {
    const [a, b] = recordsOfRows({ keys: ['tags'], rows: [[['x']], [['x']]], others: [] }) as { tags: string[] }[];
    a.tags.push('y');
    expect(b.tags).toEqual(['x']);
    expect(a).not.toBe(b);
  });

  it('keeps a negative zero', () => {
    const [r] = recordsOfRows(JSON.parse('{"keys":["z"],"rows":[[-0]],"others":[]}')) as { z: number }[];
    expect(Object.is(r.z, -0)).toBe(true);
  });
});
