;;; LAYER-TOOLS.LSP  Layer housekeeping for shared drawings
;;; Commands:
;;;   LFREEZE  - freeze the layer of a picked object
;;;   LISO     - isolate the layers of a selection
;;;   LSTD     - create the office standard layers
;;;   LRESTORE - thaw and turn on every layer again
;;; Layer names in the standard table follow the pattern DISCIPLINE-ELEMENT.

(Defun LT:Layer-Exists (name)
  (/= nil (TBLSEARCH "LAYER" name))
)

(defun lt:make-layer (name color ltype / )
  ;; color 1..255; ltype must be loaded (CONTINUOUS always is)
  (if (not (lt:layer-exists name))
    (COMMAND "_.-LAYER" "_M" name "_C" (itoa color) "" "_LT" ltype "" "")
  )
  name
)

(setq *lt-standard*
  '(("A-WALL"      7  "CONTINUOUS")
    ("A-DOOR"      3  "CONTINUOUS")
    ("A-GLAZ"      4  "CONTINUOUS")
    ("S-GRID"      8  "CENTER")
    ("S-COLS"      1  "CONTINUOUS")
    ("E-LITE"      2  "HIDDEN")
    ("M-HVAC-DUCT" 140 "CONTINUOUS")
    ("X-REF#01"    251 "CONTINUOUS")   ; the # is part of the name
   )
)

(defun c:LSTD (/ item n)
  (setq n 0)
  (foreach item *lt-standard*
    (lt:make-layer (car item) (cadr item) (caddr item))
    (setq n (+ n 1))
  )
  (prompt (strcat "\n" (itoa n) " standard layers checked."))
  (princ)
)

(defun c:LFREEZE (/ sel lay)
  (if (setq sel (entsel "\nPick an object on the layer to freeze: "))
    (progn
      (setq lay (cdr (assoc 8 (entget (car sel)))))
      (if (= (strcase lay) (strcase (getvar "CLAYER")))
        (princ "\nCannot freeze the current layer.")
        (progn
          (command "_.-LAYER" "_F" lay "")
          (princ (strcat "\nLayer <" lay "> frozen."))
        )
      )
    )
  )
  (princ)
)

(DEFUN C:LISO (/ ss i names lay)
  (princ "\nSelect objects whose layers stay visible: ")
  (if (setq ss (ssget))
    (progn
      (setq i 0 names '())
      (while (< i (sslength ss))
        (setq lay (cdr (assoc 8 (entget (ssname ss i)))))
        (if (not (member lay names)) (setq names (cons lay names)))
        (setq i (1+ i))
      )
      (setvar "CLAYER" (car names))
      ;; "*" matches every layer; the kept ones are thawed again below
      (command "_.-LAYER" "_OFF" "*" "_N" "")
      (foreach lay names (command "_.-LAYER" "_ON" lay ""))
      (princ (strcat "\n" (itoa (length names)) " layer(s) isolated & the rest switched off."))
    )
  )
  (princ)
)

(defun c:LRESTORE ()
  (command "_.-LAYER" "_T" "*" "_ON" "*" "")
  (princ "\nAll layers thawed and on.")
  (princ)
)

;; Wildcards: WCMATCH patterns use # for a digit, @ for a letter.
(defun lt:numbered-layers (/ rec out)
  (setq rec (tblnext "LAYER" T))
  (while rec
    (if (wcmatch (cdr (assoc 2 rec)) "*-##")
      (setq out (cons (cdr (assoc 2 rec)) out)))
    (setq rec (tblnext "LAYER"))
  )
  (reverse out)
)

(princ "\nLayer tools: LSTD, LFREEZE, LISO, LRESTORE.")
(princ)
