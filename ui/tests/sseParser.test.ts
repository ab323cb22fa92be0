import { describe, expect, it } from 'vitest';
import { SseParser } from '../src/host/sseParser';

function read(pieces: string[]): [string, string][] {
  const out: [string, string][] = [];
  const p = new SseParser((type, data) => out.push([type, data]));
  for (const piece of pieces) p.push(piece);
  return out;
}

describe('event-stream reader', () => {
  it.each([
    ['one event', ['data: {"a":1}\n\n'], [['message', '{"a":1}']]],
    ['a named event', ['event: stream\ndata: 7\n\n'], [['stream', '7']]],
    ['pieces cut anywhere, a line across three', ['da', 'ta: {"a"', ':1}\n', '\n'], [['message', '{"a":1}']]],
    ['a comment and a keep-alive', [': keep-alive\n\n', 'data: x\n\n'], [['message', 'x']]],
    ['CRLF line ends', ['data: x\r\n\r\n'], [['message', 'x']]],
    ['two data lines join with a line break', ['data: a\ndata: b\n\n'], [['message', 'a\nb']]],
    ['no space after the colon', ['data:x\n\n'], [['message', 'x']]],
    ['an event without data is not sent, and its type does not carry over', ['event: stream\n\ndata: x\n\n'], [['message', 'x']]],
    ['an unended event waits', ['data: x\n'], []],
    ['other fields are ignored', ['id: 3\nretry: 10\ndata: x\n\n'], [['message', 'x']]],
    ['several events in one piece', ['data: a\n\ndata: b\n\n'], [['message', 'a'], ['message', 'b']]],
  ])('%s', (_name, pieces, events) => {
    expect(read(pieces)).toEqual(events);
  });

  it('reads a long line sent in many pieces', () => {
    const text = 'x'.repeat(1_000_000);
    const pieces = ['data: '];
    for (let i = 0; i < text.length; i += 65536) pieces.push(text.slice(i, i + 65536));
    pieces.push('\n\n');
    expect(read(pieces)).toEqual([['message', text]]);
  });
});
