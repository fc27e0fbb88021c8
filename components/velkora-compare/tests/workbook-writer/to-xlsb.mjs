// Writes the XLSB copy of a workbook with SheetJS: node to-xlsb.mjs IN OUT.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const XLSX = createRequire(import.meta.url)('xlsx');
const [input, output] = process.argv.slice(2);
const book = XLSX.read(readFileSync(input), { cellDates: false, cellNF: true, cellStyles: true });
writeFileSync(output, XLSX.write(book, { bookType: 'xlsb', type: 'buffer', compression: true }));
