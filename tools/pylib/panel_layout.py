"""The front panel's layout as the editor places it (resources/panel_layout.json), for the
scripts that draw the panel and the manual's figures. Coordinates are editor pixels."""
import json
import os

DEFAULT_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "panel_layout.json")


class Layout:
    def __init__(self, path=DEFAULT_PATH):
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        self.controls = data["controls"]           # in creation order
        self.needle = data["needle"]
        self.nameplate = tuple(data["nameplate"])  # x, y, w, h
        self.version_label = tuple(data["versionLabel"])

    def control(self, control_id):
        return next(row for row in self.controls if row["control"] == control_id)

    def of_part(self, part):
        return [row for row in self.controls if row["part"] == part]


def centre(bounds):
    """The middle of x, y, w, h in whole pixels: where a knob turns, as the editor computes it."""
    x, y, w, h = bounds
    return x + w // 2, y + h // 2


def strip_name(row):
    """The filmstrip's file name without its extension ("KnobALeft")."""
    return os.path.splitext(row["filmstrip"])[0]
