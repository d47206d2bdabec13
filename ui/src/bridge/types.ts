// Records that cross the bridge, with the keys the core reads and writes.

export interface ImageInfo {
  path: string;
  name: string;
  width: number;
  height: number;
  fileSize: number;
  animated: boolean;
  frameCount: number;
  stillPath: string | null;
  error: string | null;
}

export interface CropRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface ZoomPatch {
  src: CropRect;
  dest: CropRect;
}

/** What `find_product_boxes` answers per photo: both null without a plain backdrop. */
export interface ProductFraming {
  /** The product's bounding box in photo pixels. */
  box: CropRect | null;
  /** The backdrop colour, "#rrggbb". */
  background: string | null;
  error: string | null;
}

export interface ExportItem {
  path: string;
  crops: Record<string, CropRect>;
  curve?: number[] | null;
  zooms?: ZoomPatch[] | null;
  /** "#rrggbb": this photo's own pad colour; absent or null: the request's. */
  padColor?: string | null;
}

export interface ChannelSpec {
  name: string;
  width: number;
  height: number;
  format: string;
  quality: number;
  /** The largest file the channel's marketplace takes, in bytes; absent or 0: any size. */
  maxBytes?: number;
}

export interface ExportRequest {
  items: ExportItem[];
  channels: ChannelSpec[];
  outDir: string;
  naming: string;
  padColor?: string | null;
  animFormat?: string | null;
}

/** One photo and one channel, as in the export request, for the size of that one file. */
export interface OutputSizeRequest {
  item: ExportItem;
  channel: ChannelSpec;
  padColor?: string | null;
  animFormat?: string | null;
}

/** What `output_size` answers: the size the export would write. */
export interface OutputSize {
  /** Null for an animated photo that keeps its motion: only the export encodes every frame. */
  bytes: number | null;
  /** False when not even the smallest file fits the channel's ceiling; bytes is then the file at the channel's quality. */
  fits: boolean;
  /** The JPEG quality the export would use; null for PNG. */
  quality: number | null;
  /** A PNG the ceiling turns into a 256-colour picture. */
  palette: boolean;
  /** The export's failure text when the file does not fit. */
  problem: string | null;
}

export interface ExportFailure {
  path: string;
  channel: string;
  error: string;
}

/** A saved output that got a number because an earlier job of the export holds its name. */
export interface RenamedOutput {
  path: string;
  channel: string;
  /** Relative to the output folder, "/" before the file in the folder scheme. */
  name: string;
}

export interface ExportResult {
  total: number;
  ok: number;
  failed: ExportFailure[];
  outDir: string;
  renamed?: RenamedOutput[];
  /** Stopped by the seller: the photos not started are in neither count. */
  cancelled?: boolean;
  /** One per channel with a ceiling, in channel order. */
  ceilings?: ChannelCeiling[];
}

/** What one channel's file-size ceiling did over an export. */
export interface ChannelCeiling {
  channel: string;
  maxBytes: number;
  /** Files saved below the channel's quality, and the lowest quality saved (null when none). */
  lowered: number;
  lowestQuality: number | null;
  /** Animated GIFs held to fewer palette colours: the fewest used (null when none). */
  fewestColors: number | null;
  /** Photos whose PNG became a palette picture, in list order. */
  palette: string[];
  /** Encodes over all the channel's saved files. */
  encodes: number;
}

/** Payload of "export-progress" and "gif-build-progress". */
export interface Progress {
  done: number;
  total: number;
}

export type ExportProgress = Progress;
export type GifBuildProgress = Progress;

export interface SourceFrame {
  index: number;
  delayMs: number;
  thumbPath: string;
  srcPath: string;
  width: number;
  height: number;
}

/** A file that gave no scene, with the core's reason. */
export interface SkippedFile {
  path: string;
  error: string;
}

export interface AnimationSource {
  path: string;
  width: number;
  height: number;
  totalMs: number;
  frames: SourceFrame[];
  /** From `images_load`: the photos it could not read. */
  skipped?: SkippedFile[];
}

export interface GifBuildFrame {
  path: string;
  delayMs: number;
  scale?: number | null;
  x?: number | null;
  y?: number | null;
}

export interface GifBuildReq {
  outPath: string;
  frames: GifBuildFrame[];
  width: number;
  height: number;
  padColor?: string | null;
  format?: string | null;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Payload of the host's "drag-drop" event. */
export interface DragDropEvent {
  type: 'enter' | 'over' | 'drop' | 'leave' | string;
  paths: string[];
  position?: { x: number; y: number };
}
