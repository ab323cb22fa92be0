// An event-stream reader: text in pieces as it arrives, events out as each one ends. Fields
// other than "event" and "data" are ignored; a line is scanned once, however long.
export class SseParser {
  private pieces: string[] = [];
  private type = '';
  private data: string[] = [];

  constructor(private readonly onEvent: (type: string, data: string) => void) {}

  push(text: string): void {
    let start = 0;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', start)) {
      this.pieces.push(text.slice(start, i));
      const line = this.pieces.join('');
      this.pieces = [];
      this.line(line.endsWith('\r') ? line.slice(0, -1) : line);
      start = i + 1;
    }
    if (start < text.length) this.pieces.push(text.slice(start));
  }

  private line(line: string): void {
    if (line === '') {
      const { type, data } = this;
      this.type = '';
      this.data = [];
      if (data.length) this.onEvent(type || 'message', data.join('\n'));
      return;
    }
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') this.type = value;
    else if (field === 'data') this.data.push(value);
  }
}
