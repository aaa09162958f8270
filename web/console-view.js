// The program's console as a DOS screen shows it: code page 437 bytes as the
// characters they stand for, 80 columns with the cursor wrapping after the last one,
// backspace moving the cursor back so that progress values are written over in place.

// Code page 437, bytes 80h..FFh.
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

export const COLUMNS = 80;

export function cp437Char(byte) {
  if (byte >= 0x80) return CP437_HIGH[byte - 0x80];
  if (byte === 0x7f) return '⌂';
  return String.fromCharCode(byte);
}

export class ConsoleScreen {
  constructor({ maxLines = 2000 } = {}) {
    this.maxLines = maxLines;
    this.clear();
  }

  clear() {
    this.lines = [[]]; // characters of each line
    this.row = 0;
    this.column = 0;
  }

  write(bytes) {
    for (const b of bytes) {
      if (b === 0x0a) {
        // DOS text output ends a line with CR LF.
        this.column = 0;
        this.newLine();
      } else if (b === 0x0d) {
        this.column = 0;
      } else if (b === 0x08) {
        if (this.column > 0) this.column -= 1;
      } else if (b === 0x09) {
        do this.put(' '); while (this.column % 8 !== 0);
      } else if (b >= 0x20) {
        this.put(cp437Char(b));
      }
    }
  }

  put(ch) {
    const line = this.lines[this.row];
    while (line.length < this.column) line.push(' ');
    line[this.column] = ch;
    this.column += 1;
    if (this.column === COLUMNS) {
      // The cursor moves on to the next line as soon as a line is full.
      this.column = 0;
      this.newLine();
    }
  }

  newLine() {
    this.row += 1;
    if (this.row === this.lines.length) this.lines.push([]);
    if (this.lines.length > this.maxLines) {
      const drop = this.lines.length - this.maxLines;
      this.lines.splice(0, drop);
      this.row -= drop;
    }
  }

  text() {
    return this.lines.map((l) => l.join('')).join('\n');
  }
}
