;;; TITLEBLOCK.LSP -- insert and fill a drawing title block
;;; Commands: TB (insert title block), TBDATE (update the date field)
;;;
;;; The block "TB-A3" must be on the support path.  Attribute tags are
;;; PROJECT, TITLE, DRAWN, DATE and SHEET.

(defun tb:pad2 (n / s)
  ; two-digit text of a small integer: 7 -> "07"
  (setq s (itoa n))
  (if (< (strlen s) 2) (strcat "0" s) s)
)

(defun tb:today (/ d)
  ;; CDATE is a real of the form YYYYMMDD.HHMMSS
  (setq d (rtos (getvar "CDATE") 2 6))
  (strcat (substr d 7 2) "." (substr d 5 2) "." (substr d 1 4))
)

(defun tb:scale-factor (/ sc)
  (setq sc (getvar "DIMSCALE"))
  (if (or (null sc) (<= sc 0.0)) 1.0 sc)
)

(defun c:TB (/ oldecho oldattreq pt sc proj title sheet)
  (setq oldecho  (getvar "CMDECHO")
        oldattreq (getvar "ATTREQ"))
  (setvar "CMDECHO" 0)
  (setvar "ATTREQ" 0)
  (if (not (findfile "TB-A3.dwg"))
    (alert "Block file \"TB-A3.dwg\" not found on the support path.")
    (progn
      (initget 1)
      (setq pt (getpoint "\nLower-left corner of title block: "))
      (setq sc (tb:scale-factor))
      (setq proj  (getstring T "\nProject name <Untitled>: ")
            title (getstring T "\nDrawing title: ")
            sheet (getint "\nSheet number <1>: "))
      (if (= proj "") (setq proj "Untitled"))
      (if (null sheet) (setq sheet 1))
      (command "_.-INSERT" "TB-A3" pt sc sc 0)
      (tb:fill-attributes (entlast)
        (list (cons "PROJECT" proj)
              (cons "TITLE" title)
              (cons "DRAWN" (getvar "LOGINNAME"))
              (cons "DATE" (tb:today))
              (cons "SHEET" (strcat (tb:pad2 sheet) " OF " (tb:pad2 sheet)))))
      (princ (strcat "\nTitle block inserted at scale " (rtos sc 2 2) "."))
    )
  )
  (setvar "ATTREQ" oldattreq)
  (setvar "CMDECHO" oldecho)
  (princ)
)

;; Walk the attributes that follow an INSERT and set the ones named in ALIST.
(defun tb:fill-attributes (blk alist / ent edata tag pair)
  (setq ent (entnext blk))
  (while (and ent
              (= "ATTRIB" (cdr (assoc 0 (setq edata (entget ent))))))
    (setq tag (strcase (cdr (assoc 2 edata))))
    (if (setq pair (assoc tag alist))
      (progn
        (setq edata (subst (cons 1 (cdr pair)) (assoc 1 edata) edata))
        (entmod edata)
      )
    )
    (setq ent (entnext ent))
  )
  (entupd blk)
)

(defun c:TBDATE (/ ss i blk)
  ;; every TB-A3 insert in the drawing gets today's date
  (if (setq ss (ssget "X" '((0 . "INSERT") (2 . "TB-A3"))))
    (progn
      (setq i 0)
      (repeat (sslength ss)
        (setq blk (ssname ss i))
        (tb:fill-attributes blk (list (cons "DATE" (tb:today))))
        (setq i (1+ i))
      )
      (princ (strcat "\n" (itoa i) " title block(s) updated."))
    )
    (princ "\nNo title block \"TB-A3\" in this drawing.")
  )
  (princ)
)

(princ "\nTITLEBLOCK loaded.
Commands: TB (insert), TBDATE (update the date).")
(princ)
