"""The layout model through the whole program: a Writer report with ten headings (Heading 1 and 2),
paragraphs, a ruled table and a chart with labels, scanned at 300 dpi (pdftoppm in grey, then
img2pdf), opened in velkora-cmd with the default model folder, recognised in the background and
exported to Markdown. Prints how many headings came out as Markdown headings with their text,
whether the table came out as a table, and the log's count of recognised lines inside figures.

    python3 program_check.py --cmd build/main/apps/desktop/backend/velkora-cmd --out build/layout-model/program \
        [--models <model folder>]
"""

import argparse
import difflib
import json
import os
import re
import subprocess
import sys
from pathlib import Path

from docx import Document
from docx.shared import Cm, Pt

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "train"))
import docgen  # noqa: E402
import pictures  # noqa: E402

HEADINGS = [
    (1, "Общие сведения о предприятии"), (2, "Структура и численность"), (2, "Основные направления работы"),
    (1, "Производственные показатели"), (2, "Выпуск продукции по кварталам"), (2, "Качество и брак"),
    (1, "Финансовые результаты"), (2, "Доходы и расходы"), (1, "Планы на следующий год"),
    (2, "Развитие складского хозяйства"),
]
PARAGRAPH = ("В отчётном году предприятие продолжало работу по всем основным направлениям. Объём выпуска вырос "
             "на двенадцать процентов, а число жалоб покупателей сократилось почти вдвое. Новые участки цеха "
             "запущены в срок, оборудование принято комиссией без замечаний.")
TABLE = [["Квартал", "Выпуск, шт.", "Брак, %", "Выручка, тыс. руб."], ["Первый", "12 400", "1,8", "31 250"],
         ["Второй", "13 150", "1,5", "33 900"], ["Третий", "14 020", "1,2", "36 480"],
         ["Четвёртый", "15 300", "1,1", "39 770"]]


def write_report(folder):
    document = Document()
    section = document.sections[0]
    section.page_width, section.page_height = Cm(21), Cm(29.7)
    document.add_heading("Годовой отчёт ООО «Северный ветер»", level=0)
    for i, (level, text) in enumerate(HEADINGS):
        document.add_heading(text, level=level)
        document.add_paragraph(PARAGRAPH)
        if i == 4:
            table = document.add_table(rows=len(TABLE), cols=len(TABLE[0]))
            table.style = "Table Grid"
            for r, row in enumerate(TABLE):
                for c, cell in enumerate(row):
                    table.cell(r, c).text = cell
            document.add_paragraph("")
        if i == 7:
            rng = docgen.document_seed("program-check", 1)
            words = ["выпуск", "выручка", "расходы", "прибыль", "склад", "цех", "план"]
            chart = pictures.chart(rng, 900, 500, words)
            chart.save(folder / "chart.png")
            document.add_picture(str(folder / "chart.png"), width=Cm(14))
            document.add_paragraph("Рисунок 1 — Выручка по годам").runs[0].font.size = Pt(10)
            document.add_paragraph(PARAGRAPH)
    document.save(folder / "report.docx")


def scan(folder):
    subprocess.run(["soffice", f"-env:UserInstallation=file://{folder}/lo-profile", "--headless", "--convert-to",
                    "pdf", "--outdir", str(folder), str(folder / "report.docx")], check=True, capture_output=True)
    for old in folder.glob("scan-*.png"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "300", "-gray", "-png", str(folder / "report.pdf"), str(folder / "scan")],
                   check=True)
    pages = sorted(folder.glob("scan-*.png"))
    subprocess.run(["img2pdf", "--pagesize", "A4", "-o", str(folder / "scan.pdf")] + [str(p) for p in pages],
                   check=True)
    return len(pages)


def run_program(cmd, folder, pages, models):
    target = folder / "scan.md"
    if target.exists():
        target.unlink()
    lines = [{"cmd": "open_document", "args": {"path": str(folder / "scan.pdf")}}, {"wait": "jobs"},
             {"cmd": "export_markdown", "args": {"path": str(target)}}]
    lines += [{"cmd": "page_text", "args": {"page": p}} for p in range(pages)]
    env = dict(os.environ, XDG_DATA_HOME=str(folder / "data"), XDG_CONFIG_HOME=str(folder / "config"))
    if models:
        env["VELKORA_OCR_DIR"] = str(models)
    run = subprocess.run([cmd], input="".join(json.dumps(x, ensure_ascii=False) + "\n" for x in lines),
                         capture_output=True, text=True, env=env)
    answers = [json.loads(x) for x in run.stdout.splitlines() if x.strip() and '"event"' not in x[:10]]
    return target.read_text(encoding="utf-8") if target.exists() else "", answers, run.stderr


def similar(a, b):
    return difflib.SequenceMatcher(None, a.lower(), b.lower()).ratio()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmd", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--models", help="a model folder in place of the program's default one")
    args = parser.parse_args()
    folder = Path(args.out).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    write_report(folder)
    pages = scan(folder)
    markdown, answers, log = run_program(args.cmd, folder, pages, args.models)
    headings = [re.sub(r"^#+\s*", "", line).strip() for line in markdown.splitlines() if line.startswith("#")]
    found = [text for _, text in HEADINGS if any(similar(text, h) >= 0.8 for h in headings)]
    table_rows = [line for line in markdown.splitlines() if line.startswith("|")]
    figure_lines = [int(m) for m in re.findall(r"строк в графике (\d+)", log)]
    words = sum(len(a.get("ok", [])) for a in answers[3:] if isinstance(a.get("ok"), list))
    layout_line = [line for line in log.splitlines() if "разметка страницы" in line]
    print(f"pages {pages}; layout: {layout_line[0] if layout_line else 'no line'}")
    print(f"headings as Markdown headings with their text: {len(found)} of {len(HEADINGS)}")
    for text in (t for _, t in HEADINGS if t not in found):
        print(f"  missing: {text}")
    print(f"table rows in Markdown: {len(table_rows)}")
    print(f"recognised lines inside figures, per page: {figure_lines}; words in page_text: {words}")
    (folder / "log.txt").write_text(log, encoding="utf-8")


if __name__ == "__main__":
    main()
