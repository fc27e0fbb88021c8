"""The classes the layout detector is trained on, and their ids in the label table of the
catalogue model whose interface it honours (pp-doclayout-l: 23 classes)."""

# Our head's channels, in order, with the model's class id of each.
CLASSES = [
    ("paragraph_title", 0),
    ("image", 1),
    ("text", 2),
    ("number", 3),
    ("figure_title", 6),
    ("table", 8),
    ("table_title", 9),
    ("doc_title", 11),
    ("header", 13),
    ("footer", 15),
    ("seal", 16),
    ("chart", 18),
]
NAMES = [name for name, _ in CLASSES]
INDEX = {name: i for i, name in enumerate(NAMES)}
MODEL_IDS = [model_id for _, model_id in CLASSES]
INPUT_SIZE = 640
